#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::console {

// Copies the folder source with everything below it to destination (created), keeping each file's
// last-write time. Entries for which skip is true are left out. What cannot be read (no permission,
// vanished meanwhile, links and other non-plain entries) is left out too and its name, relative name
// prefix + "/" + path below source, is added to unreadable. A failure to write the copy raises
// ServiceError.
void CopyTreeForExport(const std::filesystem::path& source, const std::filesystem::path& destination,
                       const std::string& prefix,
                       const std::function<bool(const std::filesystem::path&)>& skip,
                       std::vector<std::string>& unreadable);

}  // namespace vantrel::console
