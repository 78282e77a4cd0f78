/*
 * Copies a folder tree for export with plain POSIX calls. TreeCopy walks folders with
 * directory_iterator and looks at each entry with lstat. It recurses into folders and copies
 * regular files through one 1 MiB buffer reused for the whole tree, keeping access and
 * modification times. Read-side problems are added as relative names to the caller's unreadable
 * list and the walk goes on, while any failure to create or write the copy raises ServiceError.
 * The skip callback is asked about each entry before it is copied.
 */
#include "transfer/export_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/unique_fd.h"
#include "services/file_io.h"
#include "services/service_error.h"

namespace vantrel::console {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 1 << 20;

// write may store fewer bytes than asked, so the loop advances past what was written until size
// reaches zero; EINTR retries the same call.
void WriteAll(int fd, const char* data, std::size_t size, const fs::path& target) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ServiceError(SystemErrorText("Cannot write", target, errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Copies the open file in to target; false when reading fails (the source is then unreadable).
bool CopyOpenFile(int in, const struct stat& info, const fs::path& target, std::vector<char>& buffer) {
    // O_TRUNC makes an existing target start empty, so a shorter source leaves no stale tail.
    platform::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out) {
        throw ServiceError(SystemErrorText("Cannot create", target, errno));
    }
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The descriptor is closed before unlink, so an unreadable source leaves no partial
            // copy behind.
            out.Reset();
            ::unlink(target.c_str());
            return false;
        }
        if (got == 0) {
            break;
        }
        WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(got), target);
    }
    // st_atim and st_mtim are copied onto the target after the data, so the writes above do not
    // overwrite them.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out.get(), times);
    return true;
}

// Holds references to the caller's skip and unreadable, so it must not outlive the
// CopyTreeForExport call that builds it.
struct TreeCopy {
    const std::function<bool(const fs::path&)>& skip;
    std::vector<std::string>& unreadable;
    std::vector<char> buffer = std::vector<char>(kChunk);

    void Folder(const fs::path& source, const fs::path& destination, const std::string& name) {
        std::error_code error;
        fs::create_directories(destination, error);
        if (error) {
            throw ServiceError(SystemErrorText("Cannot create", destination, error.value()));
        }
        // A folder that cannot be listed is recorded with a trailing slash, for example exam/sub/,
        // and its copy stays empty.
        fs::directory_iterator it(source, error);
        if (error) {
            unreadable.push_back(name + "/");
            return;
        }
        for (; it != fs::directory_iterator(); it.increment(error)) {
            const fs::path entry = it->path();
            const std::string entryName = name + "/" + entry.filename().string();
            if (!skip || !skip(entry)) {
                Entry(entry, destination / entry.filename(), entryName);
            }
        }
        // An error while advancing ends the loop early; the folder is then recorded as incomplete
        // with the same trailing-slash name.
        if (error) {
            unreadable.push_back(name + "/");
        }
    }

    void Entry(const fs::path& source, const fs::path& target, const std::string& name) {
        struct stat info {};
        // lstat does not follow links, so a symbolic link reaches the non-regular branch below and
        // is recorded instead of copied.
        if (::lstat(source.c_str(), &info) != 0) {
            unreadable.push_back(name);
            return;
        }
        if (S_ISDIR(info.st_mode)) {
            Folder(source, target, name);
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            unreadable.push_back(name);
            return;
        }
        // O_NOFOLLOW makes the open fail if the entry was replaced by a link after lstat, and that
        // failure is recorded as unreadable.
        platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!in || !CopyOpenFile(in.get(), info, target, buffer)) {
            unreadable.push_back(name);
        }
    }
};

}  // namespace

void CopyTreeForExport(const fs::path& source, const fs::path& destination, const std::string& prefix,
                       const std::function<bool(const fs::path&)>& skip,
                       std::vector<std::string>& unreadable) {
    TreeCopy copy{skip, unreadable};
    copy.Folder(source, destination, prefix);
}

}  // namespace vantrel::console
