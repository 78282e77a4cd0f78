#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::qorvane {

// The room's live copies of examinees' answers: the collection folder's "live/<ticket>/answers.db", the
// latest snapshot of the answer database each examinee's client handed over.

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

// When ticket's live copy was last proven (the time of its file); nothing when there is none.
std::optional<std::chrono::system_clock::time_point> LastLiveCopy(
    const std::filesystem::path& collectionFolder, const std::string& ticket);

inline constexpr std::uintmax_t MaxLiveSnapshotBytes = std::uintmax_t{512} << 20;
inline constexpr const char* LiveAnswersName = "answers.db";

}  // namespace vantrel::qorvane
