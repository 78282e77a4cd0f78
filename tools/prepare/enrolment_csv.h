#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/paper_source.h"

namespace vantrel::prepare {

// Reads a room's enrolment list as spreadsheet programs export it: comma-separated (a semicolon or a tab
// where the first row has no comma), fields optionally in double quotes, UTF-8 with or without a byte-order
// mark, or GBK. The first two columns are the ticket number and the name; further columns are ignored. A
// first row whose ticket column holds no digit is a header row. Blank rows are skipped. Blanks around
// fields are dropped. Refuses, naming the file and line: a row without a name column, an empty ticket
// number or name, a ticket number listed twice, an unclosed quote.
std::vector<Examinee> ReadEnrolmentCsv(const std::filesystem::path& file);

// The same from the file's bytes; messages name origin.
std::vector<Examinee> ParseEnrolmentCsv(std::string_view bytes, const std::string& origin);

}  // namespace vantrel::prepare
