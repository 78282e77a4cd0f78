/*
 * Counts the files in a folder tree that match a Windows-style wildcard, converts file times to
 * local DateTime values, and matches names against masks. CountMatchingFiles recurses into real
 * subfolders, skips links to folders, and adds each match to the process-wide FileCounter.
 * CountFilesTree returns that counter without resetting it. MatchesWildcard wraps GlobMatch, a
 * backtracking matcher that folds ASCII case and lets "?" take one UTF-8 code point. FileWriteTime
 * and FileTimeToLocalDateTime both end in DateTimeFromSystemTime.
 */
#include "services/file_services.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "services/date_time.h"
#include "services/service_error.h"

namespace vantrel {

// Only CountMatchingFiles changes it and nothing here sets it back to zero, so two counts run
// without a reset in between return their sum.
std::int32_t FileCounter = 0;

namespace {

namespace fs = std::filesystem;

// 100 ns intervals from 1601-01-01 to 1970-01-01, both UTC.
constexpr std::int64_t kFileTimeOfUnixEpoch = 116'444'736'000'000'000;

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Steps past the lead byte and any UTF-8 continuation bytes (10xxxxxx), so the two bytes of "é"
// count as a single character for "?".
std::size_t NextCodePoint(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        ++at;
    }
    return at;
}

// "*" matches any run, "?" exactly one character; a star that fails to match backtracks one character.
bool GlobMatch(std::string_view name, std::string_view mask) {
    std::size_t n = 0;
    std::size_t m = 0;
    // starMask is the mask position just after the latest "*", and starName is where that star's
    // match in the name currently ends; npos means no star has been seen yet.
    std::size_t starMask = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = ++m;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            n = NextCodePoint(name, n);
            ++m;
        } else if (m < mask.size() && FoldAscii(mask[m]) == FoldAscii(name[n])) {
            ++n;
            ++m;
        } else if (starMask != std::string_view::npos) {
            // The latest star takes one more character and matching restarts after it. For "*c" on
            // "cac", the first "c" matches too early, so the star grows to "c" and then to "ca",
            // and the last "c" then matches.
            starName = NextCodePoint(name, starName);
            n = starName;
            m = starMask;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc*" matches "abc".
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

bool IsFolder(const fs::directory_entry& entry) {
    std::error_code ignored;
    return entry.is_directory(ignored);
}

void CountMatchingFiles(const fs::path& folder, std::string_view mask) {
    std::error_code error;
    // An error opening or advancing the iterator ends the loop quietly, so an unreadable folder
    // adds nothing to the count.
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        std::error_code ignored;
        // symlink_status describes the entry itself, so a link to a folder is seen as a link and
        // is not walked.
        const fs::file_status own = it->symlink_status(ignored);
        if (fs::is_directory(own)) {
            CountMatchingFiles(it->path(), mask);
        } else if (fs::is_symlink(own) && IsFolder(*it)) {
            continue;  // linked folders are neither files nor walked (they may loop)
        } else if (MatchesWildcard(it->path().filename().string(), mask)) {
            ++FileCounter;
        }
    }
}

}  // namespace

std::int32_t CountFilesTree(const std::string& folder, std::string_view mask, int /*unused*/) {
    CountMatchingFiles(folder, mask);
    return FileCounter;
}

double FileWriteTime(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        const int error = errno;
        throw ServiceError("Cannot read the write time of " + file.string() + ": " + std::strerror(error));
    }
    // Keeps the nanoseconds of the write time; the cast below trims them to the system clock's
    // resolution.
    const auto since =
        std::chrono::seconds{info.st_mtim.tv_sec} + std::chrono::nanoseconds{info.st_mtim.tv_nsec};
    return DateTimeFromSystemTime(std::chrono::system_clock::time_point{
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since)});
}

double FileTimeToLocalDateTime(std::int64_t fileTime) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // Subtracting the 1601-to-1970 offset turns the file time into a Unix-epoch duration; times
    // before 1970 give a negative duration.
    const Ticks sinceUnixEpoch{fileTime - kFileTimeOfUnixEpoch};
    return DateTimeFromSystemTime(std::chrono::system_clock::time_point{
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceUnixEpoch)});
}

bool MatchesWildcard(std::string_view name, std::string_view mask) {
    if (GlobMatch(name, mask)) {
        return true;
    }
    // As on Windows, a trailing ".*" also admits names without any extension: "*.*" is every name.
    return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
           GlobMatch(name, mask.substr(0, mask.size() - 2));
}

}  // namespace vantrel
