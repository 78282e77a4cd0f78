/*
 * Keeps live copies of each ticket's answer database and environment package under the collection
 * folder's "live" subfolder, and reads them back. Each store is checked against the incoming
 * descriptor and then renamed over the previous file, so readers see either the old copy or the
 * new one. StoreLiveFiles also removes the ticket's older packages. FilesOfLiveCopy,
 * ListLiveCopies and LastLiveCopy only read, and they date files by their modification time.
 */
#include "live_copy_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "package_delivery.h"
#include "services/file_compare.h"
#include "services/file_io.h"

namespace vantrel::qorvane {

namespace fs = std::filesystem;

namespace {

// Creates folder (mode 0700) when it is missing; raises when it is anything but a folder of its own.
void EnsureFolder(const fs::path& folder) {
    // EEXIST is tolerated so that each store can call this again on a folder made earlier; lstat
    // then decides whether what exists will do.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create " + folder.string() + ": " + std::strerror(errno));
    }
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a folder is refused as well.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw std::runtime_error(folder.string() + " is not a folder");
    }
}

}  // namespace

bool IsLiveTicket(const std::string& ticket) {
    // Examples: "A12" passes; ".", ".." and ".A12" are refused, as is any ticket of 65 bytes or
    // more.
    if (ticket.empty() || ticket.size() > 64 || ticket.starts_with('.')) {
        return false;
    }
    for (const char c : ticket) {
        // The cast makes bytes of 0x80 and above count as positive, so UTF-8 letters are allowed
        // and only ASCII control characters are refused.
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

fs::path LiveCopyFolder(const fs::path& collectionFolder, const std::string& ticket) {
    return collectionFolder / "live" / ticket;
}

namespace {

std::chrono::system_clock::time_point TimeOf(const struct stat& info) {
    // The nanoseconds are added to the seconds, so two copies made within the same second still
    // order correctly.
    return std::chrono::system_clock::time_point{std::chrono::seconds(info.st_mtim.tv_sec) +
                                                 std::chrono::nanoseconds(info.st_mtim.tv_nsec)};
}

// Copies the file open as fd into ticket's folder under name: temporary name, proof, rename, sync.
std::chrono::system_clock::time_point StoreLiveFile(int fd, const std::string& ticket,
                                                    const std::string& name, std::uintmax_t largest,
                                                    const fs::path& collectionFolder) {
    if (!IsLiveTicket(ticket)) {
        throw std::runtime_error("\"" + ticket + "\" is not a ticket number");
    }
    const std::string what = name + " of " + ticket;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw std::runtime_error(what + " is not a regular file");
    }
    // An empty file is refused as well as an oversized one; the size is taken from fstat, before
    // any copying.
    if (static_cast<std::uintmax_t>(info.st_size) > largest || info.st_size == 0) {
        throw std::runtime_error(what + " is empty or too large for a live copy");
    }
    EnsureFolder(collectionFolder / "live");
    const fs::path folder = LiveCopyFolder(collectionFolder, ticket);
    EnsureFolder(folder);
    const fs::path target = folder / name;
    // The process id keeps two processes storing the same name from writing into the same partial
    // file.
    const fs::path partial = folder / ("." + name + ".partial-" + std::to_string(::getpid()));
    std::error_code error;
    fs::remove(partial, error);  // left by a crash
    try {
        CopyDescriptorInto(fd, partial);
        if (!SameFileContents(fd, what, partial)) {
            throw std::runtime_error("the copy in " + folder.string() + " differs from " + what);
        }
        // Plain rename replaces an existing target in one step, so the previous copy stays
        // readable until this point.
        if (::rename(partial.c_str(), target.c_str()) != 0) {
            throw std::runtime_error("cannot put " + what + " in place: " + std::strerror(errno));
        }
    } catch (const std::exception&) {
        fs::remove(partial, error);
        throw;
    }
    SyncToDisk(target);
    // The returned time is the clock after the sync; the reading functions report the file's
    // modification time instead.
    return std::chrono::system_clock::now();
}

}  // namespace

std::chrono::system_clock::time_point StoreLiveAnswers(int snapshotFd, const std::string& ticket,
                                                       const fs::path& collectionFolder) {
    return StoreLiveFile(snapshotFd, ticket, LiveAnswersName, MaxLiveSnapshotBytes, collectionFolder);
}

std::chrono::system_clock::time_point StoreLiveFiles(int packageFd, const std::string& ticket,
                                                     const std::string& name,
                                                     const fs::path& collectionFolder) {
    // The prefix includes the underscore: for ticket "A12", "A12_x_disk.zip" passes but
    // "A123_x_disk.zip" is refused.
    if (!IsPackageName(name) || !name.starts_with(ticket + "_")) {
        throw std::runtime_error("\"" + name + "\" is not an environment package of " + ticket);
    }
    const auto when = StoreLiveFile(packageFd, ticket, name, MaxLivePackageBytes, collectionFolder);
    std::error_code error;
    // Errors are collected in error rather than thrown: a folder that cannot be listed just ends
    // the loop, and a failed removal leaves the older package in place.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(LiveCopyFolder(collectionFolder, ticket), error)) {
        const std::string other = entry.path().filename().string();
        if (other != name && IsPackageName(other)) {
            fs::remove(entry.path(), error);
        }
    }
    return when;
}

LiveCopyFiles FilesOfLiveCopy(const fs::path& collectionFolder, const std::string& ticket) {
    LiveCopyFiles files;
    if (!IsLiveTicket(ticket)) {
        return files;
    }
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(LiveCopyFolder(collectionFolder, ticket), error)) {
        struct stat info {};
        const std::string name = entry.path().filename().string();
        // Links, folders and anything else that is not a regular file are ignored.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        if (name == LiveAnswersName) {
            files.answers = entry.path();
            files.answersTime = TimeOf(info);
        } else if (IsPackageName(name) && (files.package.empty() || TimeOf(info) > files.packageTime)) {
            files.package = entry.path();
            files.packageTime = TimeOf(info);
        }
    }
    return files;
}

std::vector<LiveCopyEntry> ListLiveCopies(const fs::path& collectionFolder) {
    std::vector<LiveCopyEntry> entries;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(collectionFolder / "live", error)) {
        const std::string ticket = entry.path().filename().string();
        const LiveCopyFiles files = FilesOfLiveCopy(collectionFolder, ticket);
        // Names that are not tickets give empty results in FilesOfLiveCopy, so they drop out here.
        if (!files.answers.empty() || !files.package.empty()) {
            // When one file is missing, both arguments become the other file's time, so the entry
            // gets that time; for example, answers only at 10:00 gives 10:00.
            entries.push_back(
                {ticket, std::max(files.answers.empty() ? files.packageTime : files.answersTime,
                                  files.package.empty() ? files.answersTime : files.packageTime)});
        }
    }
    // The order is plain byte order of the ticket strings, so "A10" comes before "A9".
    std::sort(entries.begin(), entries.end(),
              [](const LiveCopyEntry& a, const LiveCopyEntry& b) { return a.ticket < b.ticket; });
    return entries;
}

std::optional<std::chrono::system_clock::time_point> LastLiveCopy(const fs::path& collectionFolder,
                                                                  const std::string& ticket) {
    if (!IsLiveTicket(ticket)) {
        return std::nullopt;
    }
    struct stat info {};
    // Only the answers file counts here, and stat follows a link where FilesOfLiveCopy does not.
    if (::stat((LiveCopyFolder(collectionFolder, ticket) / LiveAnswersName).c_str(), &info) != 0) {
        return std::nullopt;
    }
    return TimeOf(info);
}

}  // namespace vantrel::qorvane
