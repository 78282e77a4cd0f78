/*
 * Appends lines to a trail file so that each one reaches the disk whole, and reads the trail back
 * as parsed entries. Appending opens the file for append without following a link, and creates it
 * exclusively only when it is missing. It then writes the line in one call, cuts a partial write
 * back to the size seen before it, and syncs the data. The folder is synced only when this call
 * created the file. Reading splits the whole file at newlines and keeps each complete line that
 * ParseAuditLine accepts.
 */
#include "services/audit_trail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "services/file_io.h"
#include "services/service_error.h"

namespace vantrel {
namespace {

[[noreturn]] void Fail(const std::string& action, const std::filesystem::path& file, int error) {
    throw ServiceError(SystemErrorText(action, file, error));
}

}  // namespace

void AppendAuditLine(const std::filesystem::path& file, const std::string& line) {
    bool created = false;
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        // If another process creates the file between the first open and this one, O_EXCL fails
        // with EEXIST and the third open appends to that file; created stays false, so the folder
        // is not synced here.
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) {
            fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        }
    }
    if (fd < 0) {
        Fail("Cannot open", file, errno);
    }
    struct stat before {};
    ::fstat(fd, &before);
    const ssize_t written = ::write(fd, line.data(), line.size());
    // errno is saved at once because the ftruncate and close below may overwrite it before Fail
    // reports it.
    const int writeError = errno;
    if (written != static_cast<ssize_t>(line.size())) {
        // A part of a line would run into the next one: the file goes back to where it ended.
        if (written > 0) {
            ::ftruncate(fd, before.st_size);
        }
        ::close(fd);
        // A write that returned 0 or fewer bytes than asked sets no error of its own, so it is
        // reported as ENOSPC.
        Fail("Cannot write", file, written < 0 ? writeError : ENOSPC);
    }
    const int synced = ::fdatasync(fd);
    const int syncError = errno;
    ::close(fd);
    if (synced != 0) {
        Fail("Cannot sync", file, syncError);
    }
    if (created) {
        SyncFolder(file.parent_path());
    }
}

std::vector<AuditEntry> ReadAuditTrail(const std::filesystem::path& file) {
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) {
        return {};
    }
    const std::string text = ReadWholeFile(file);
    std::vector<AuditEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            break;  // a last line without its end was not written whole
        }
        // A line that ParseAuditLine rejects is skipped, so an empty line between two newlines
        // adds no entry.
        if (auto entry = ParseAuditLine(std::string_view(text).substr(start, end - start))) {
            entries.push_back(std::move(*entry));
        }
        start = end + 1;
    }
    return entries;
}

}  // namespace vantrel
