#include "services/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "services/service_error.h"

namespace vantrel {

std::string SystemErrorText(const std::string& action, const std::filesystem::path& file, int error) {
    return action + " \"" + file.string() + "\": " + std::strerror(error);
}

namespace {

// Reads fd to its end and closes it; raises ServiceError naming the file. With a limit, raises as soon as
// more than maxBytes were read.
std::string ReadToEnd(int fd, const std::filesystem::path& file, std::optional<std::uintmax_t> maxBytes) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            throw ServiceError(SystemErrorText("Cannot read", file, error));
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (maxBytes && bytes.size() > *maxBytes) {
            ::close(fd);
            throw ServiceError("\"" + file.string() + "\" is larger than " + std::to_string(*maxBytes) +
                               " bytes");
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw ServiceError(SystemErrorText("Cannot open", file, errno));
    }
    return ReadToEnd(fd, file, std::nullopt);
}

std::string ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    // Opened without waiting, so that a named pipe without a writer cannot hold the reader.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        throw ServiceError(SystemErrorText("Cannot open", file, errno));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw ServiceError(SystemErrorText("Cannot examine", file, error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw ServiceError("\"" + file.string() + "\" is not a regular file (a folder, pipe or device)");
    }
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
        ::close(fd);
        throw ServiceError("\"" + file.string() + "\" is larger than " + std::to_string(maxBytes) + " bytes");
    }
    return ReadToEnd(fd, file, maxBytes);
}

namespace {

// The longest file name Linux file systems take, in bytes.
constexpr std::size_t MaxFileNameBytes = 255;

// A new file beside the destination, opened for writing; its name starts with "." and the destination's
// (a short name of its own when that would pass the file-name limit).
int CreateTempBeside(const std::filesystem::path& destination, mode_t mode, std::filesystem::path& temp) {
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    for (int attempt = 0;; ++attempt) {
        const std::string suffix = ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        std::string name = "." + destination.filename().string() + suffix;
        if (name.size() > MaxFileNameBytes) {
            name = ".vantrel" + suffix;
        }
        temp = folder / name;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST || attempt >= 100) {
            throw ServiceError(SystemErrorText("Cannot write", destination, errno));
        }
    }
}

int WriteAll(int fd, const char* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t count = ::write(fd, bytes + done, size - done);
        if (count >= 0) {
            done += static_cast<std::size_t>(count);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Flushes and closes the written temporary file and renames it over the destination; on any failure
// the temporary file is removed and nothing else changes.
void CommitTemp(int fd, int error, const std::filesystem::path& temp,
                const std::filesystem::path& destination) {
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        throw ServiceError(SystemErrorText("Cannot write", destination, error));
    }
    if (::rename(temp.c_str(), destination.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        throw ServiceError(SystemErrorText("Cannot replace", destination, error));
    }
    // Make the rename itself durable; a folder that cannot be synced does not undo the write.
    SyncFolder(destination.has_parent_path() ? destination.parent_path() : std::filesystem::path("."));
}

}  // namespace

void WriteFileReplacing(const std::filesystem::path& destination, std::string_view bytes, bool privateFile) {
    // A link (a setting kept elsewhere, such as the program folder's link into /etc) is written through:
    // its target gets the new content and the link stays.
    std::error_code error;
    std::filesystem::path target = destination;
    if (std::filesystem::is_symlink(destination, error)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(destination, error);
        if (!error) {
            target = resolved;
        }
    }
    // A file that exists keeps its permissions and group (umask would otherwise narrow them).
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = privateFile ? 0600 : existed ? (old.st_mode & 07777) : 0666;
    std::filesystem::path temp;
    const int fd = CreateTempBeside(target, mode, temp);
    int failure = 0;
    if (existed && !privateFile) {
        if (::fchmod(fd, mode) != 0) {
            failure = errno;
        }
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // a group the user is not in cannot be given; the file takes the user's
        }
    }
    CommitTemp(fd, failure != 0 ? failure : WriteAll(fd, bytes.data(), bytes.size()), temp, target);
}

void CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& destination) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (in < 0 || ::fstat(in, &info) != 0) {
        const int error = errno;
        if (in >= 0) {
            ::close(in);
        }
        throw ServiceError(SystemErrorText("Cannot open", source, error));
    }
    std::filesystem::path temp;
    int out = -1;
    try {
        out = CreateTempBeside(destination, info.st_mode & 07777, temp);
    } catch (...) {
        ::close(in);
        throw;
    }
    int error = ::fchmod(out, info.st_mode & 07777) == 0 ? 0 : errno;
    char buffer[65536];
    while (error == 0) {
        const ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            error = errno == EINTR ? 0 : errno;
            continue;
        }
        error = WriteAll(out, buffer, static_cast<std::size_t>(count));
    }
    ::close(in);
    CommitTemp(out, error, temp, destination);
}

void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void SyncToDisk(const std::filesystem::path& file) {
    for (const std::filesystem::path& path : {file, file.parent_path()}) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

void CopyDescriptorInto(int source, const std::filesystem::path& target) {
    struct Closing {
        int fd;
        ~Closing() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        int get() const { return fd; }
    } const out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.get() < 0) {
        throw ServiceError(SystemErrorText("Cannot create", target, errno));
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    off_t offset = 0;
    for (;;) {
        const ssize_t count = ::pread(source, buffer.data(), buffer.size(), offset);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw ServiceError(SystemErrorText("Cannot read the copy for", target, errno));
        }
        if (count == 0) {
            break;
        }
        for (ssize_t written = 0; written < count;) {
            const ssize_t step =
                ::write(out.get(), buffer.data() + written, static_cast<std::size_t>(count - written));
            if (step < 0 && errno != EINTR) {
                throw ServiceError(SystemErrorText("Cannot write", target, errno));
            }
            written += step > 0 ? step : 0;
        }
        offset += count;
    }
    if (::fsync(out.get()) != 0) {
        throw ServiceError(SystemErrorText("Cannot sync", target, errno));
    }
}

}  // namespace vantrel
