#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::console {

// The ticket numbers that have packages in the paper store: the text before the first "_" of every
// "*_*.zip" file, in name order, each once. pump runs after each file so the window stays responsive.
std::vector<std::string> filterfilename(const std::filesystem::path& paperStore,
                                        const std::function<void()>& pump);

// The newest package of a ticket number ("ticket_*.zip") in the paper store, as a bare file name; the first
// in name order wins a tie. Empty when the ticket has none.
std::string getnewfile(const std::filesystem::path& paperStore, const std::string& ticket);

// The newer of two packages in the paper store by last-write time; first unless second is strictly newer.
std::string compnewfile(const std::filesystem::path& paperStore, const std::string& first,
                        const std::string& second);

// True when the disk of folder has room for bytes plus 100 for the user; false when that cannot be told
// (a missing folder, an unreadable disk).
bool HasRoomFor(const std::filesystem::path& folder, std::uintmax_t bytes);

// Copies file into folder under its own name, replacing a file there: written to a temporary name, synced
// and renamed, so a failed copy leaves what was there before. Raises ServiceError.
std::filesystem::path CopyIntoFolder(const std::filesystem::path& file, const std::filesystem::path& folder);

}  // namespace vantrel::console
