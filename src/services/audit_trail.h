#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "services/audit_line.h"

namespace vantrel {

// Appends one line to an append-only trail file (created, readable by all, when missing): a single
// write() at the end of the file, then fdatasync, so that the line is on the disk when this returns and a
// process killed meanwhile leaves every earlier line whole. A line that could be written only in part is
// taken back. The folder is synced when the file was created. Raises ServiceError naming the file.
void AppendAuditLine(const std::filesystem::path& file, const std::string& line);

// Every entry of the trail file in the order written; lines that do not read as entries (a line torn by
// a power cut) are left out. An absent file is an empty trail; one that cannot be read raises ServiceError.
std::vector<AuditEntry> ReadAuditTrail(const std::filesystem::path& file);

}  // namespace vantrel
