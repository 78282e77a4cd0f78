#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::qorvane {

// The room's live copies of examinees' answers: the collection folder's "live/<ticket>/answers.db", the
// latest snapshot of the answer database each examinee's client handed over, and beside it the latest
// environment package of the examinee's files ("<ticket>_..._disk.zip").

// How a ticket's live copies fare on a workstation: the time of the last proven copy (answers or files) and
// whether the copy handed over after it failed.
struct LiveCopyHealth {
    std::optional<std::chrono::system_clock::time_point> lastGood;
    bool lastFailed = false;
};

// A ticket that names a folder of its own: no folder part, not hidden, no control characters, at most 64
// bytes.
bool IsLiveTicket(const std::string& ticket);

// The folder of ticket's live copy.
std::filesystem::path LiveCopyFolder(const std::filesystem::path& collectionFolder,
                                     const std::string& ticket);

// Stores the answer database open as snapshotFd (read from its start) as ticket's live copy: the file must
// be a regular one of at most MaxLiveSnapshotBytes. It is copied under a temporary name, synced, compared
// byte for byte with the snapshot as the folder's storage reads it back, and only then renamed over the
// previous copy, which stays as it was until then; the folder is synced. Raises std::runtime_error naming
// the cause; a failed copy leaves no file behind. Returns the time the copy was proven.
std::chrono::system_clock::time_point StoreLiveAnswers(int snapshotFd, const std::string& ticket,
                                                       const std::filesystem::path& collectionFolder);

// Stores the environment package open as packageFd under its name in ticket's folder as StoreLiveAnswers
// stores the answers (at most MaxLivePackageBytes); once it is in place, the older packages there go. The
// name must be a package's of that ticket: "<ticket>_..._disk.zip" without a folder part.
std::chrono::system_clock::time_point StoreLiveFiles(int packageFd, const std::string& ticket,
                                                     const std::string& name,
                                                     const std::filesystem::path& collectionFolder);

// The files of one live copy, and when each was proven; a path is empty when the copy has no such file.
struct LiveCopyFiles {
    std::filesystem::path answers;
    std::chrono::system_clock::time_point answersTime;
    std::filesystem::path package;
    std::chrono::system_clock::time_point packageTime;
};
LiveCopyFiles FilesOfLiveCopy(const std::filesystem::path& collectionFolder, const std::string& ticket);

// The tickets that have a live copy in the collection folder, with the time of its latest file, in the
// order of the tickets.
struct LiveCopyEntry {
    std::string ticket;
    std::chrono::system_clock::time_point time;
};
std::vector<LiveCopyEntry> ListLiveCopies(const std::filesystem::path& collectionFolder);

// When ticket's live copy was last proven (the time of its file); nothing when there is none.
std::optional<std::chrono::system_clock::time_point> LastLiveCopy(
    const std::filesystem::path& collectionFolder, const std::string& ticket);

inline constexpr std::uintmax_t MaxLiveSnapshotBytes = std::uintmax_t{512} << 20;
inline constexpr std::uintmax_t MaxLivePackageBytes = std::uintmax_t{4} << 30;
inline constexpr const char* LiveAnswersName = "answers.db";

}  // namespace vantrel::qorvane
