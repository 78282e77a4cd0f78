#include "live_copy_store.h"

#include <sys/stat.h>
#include <unistd.h>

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
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create " + folder.string() + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw std::runtime_error(folder.string() + " is not a folder");
    }
}

}  // namespace

bool IsLiveTicket(const std::string& ticket) {
    if (ticket.empty() || ticket.size() > 64 || ticket.starts_with('.')) {
        return false;
    }
    for (const char c : ticket) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

fs::path LiveCopyFolder(const fs::path& collectionFolder, const std::string& ticket) {
    return collectionFolder / "live" / ticket;
}

std::chrono::system_clock::time_point StoreLiveAnswers(int snapshotFd, const std::string& ticket,
                                                       const fs::path& collectionFolder) {
    if (!IsLiveTicket(ticket)) {
        throw std::runtime_error("\"" + ticket + "\" is not a ticket number");
    }
    struct stat info {};
    if (::fstat(snapshotFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw std::runtime_error("the answers of " + ticket + " are not a regular file");
    }
    if (static_cast<std::uintmax_t>(info.st_size) > MaxLiveSnapshotBytes || info.st_size == 0) {
        throw std::runtime_error("the answers of " + ticket + " are not the size of an answer database");
    }
    EnsureFolder(collectionFolder / "live");
    const fs::path folder = LiveCopyFolder(collectionFolder, ticket);
    EnsureFolder(folder);
    const fs::path target = folder / LiveAnswersName;
    const fs::path partial =
        folder / (std::string(".") + LiveAnswersName + ".partial-" + std::to_string(::getpid()));
    std::error_code error;
    fs::remove(partial, error);  // left by a crash
    try {
        CopyInto(snapshotFd, partial);
        if (!SameFileContents(snapshotFd, "the answers of " + ticket, partial)) {
            throw std::runtime_error("the copy in " + folder.string() + " differs from the snapshot");
        }
        if (::rename(partial.c_str(), target.c_str()) != 0) {
            throw std::runtime_error("cannot put the answers of " + ticket +
                                     " in place: " + std::strerror(errno));
        }
    } catch (const std::exception&) {
        fs::remove(partial, error);
        throw;
    }
    SyncToDisk(target);
    return std::chrono::system_clock::now();
}

std::optional<std::chrono::system_clock::time_point> LastLiveCopy(const fs::path& collectionFolder,
                                                                  const std::string& ticket) {
    if (!IsLiveTicket(ticket)) {
        return std::nullopt;
    }
    struct stat info {};
    if (::stat((LiveCopyFolder(collectionFolder, ticket) / LiveAnswersName).c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point{std::chrono::seconds(info.st_mtim.tv_sec) +
                                                 std::chrono::nanoseconds(info.st_mtim.tv_nsec)};
}

}  // namespace vantrel::qorvane
