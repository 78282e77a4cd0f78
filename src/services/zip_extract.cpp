/*
 * Extracts a ZIP archive into a folder in two phases: a plan of the wanted entries is built and
 * checked first, and files are written only after every check has passed. CheckedPlan reads each
 * entry's name, kind, size, times and methods, and it refuses symbolic links, unsafe names,
 * unreadable methods and entries below files. ExtractArchive then checks free space and the
 * password, creates folders through FolderMaker, and streams each file into a PartFile that is
 * renamed into place only when its data is complete. One archive handle and one read buffer serve
 * the whole run, and CheckArchiveEntries runs the same plan checks without extracting.
 */
#include "services/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "services/file_services.h"
#include "services/service_error.h"
#include "services/zip_entry_name.h"
#include "services/zip_file_times.h"
#include "services/zip_handle.h"
#include "services/zip_layout.h"

namespace vantrel::zip_detail {

namespace {

namespace fs = std::filesystem;

// Size of the single read buffer reused for every entry.
constexpr std::size_t kChunkSize = 256 * 1024;

// One entry to extract. Folder entries keep size 0, so they add nothing to the free-space check.
struct PlannedEntry {
    zip_uint64_t index = 0;
    std::string name;
    fs::path relative;
    bool folder = false;
    std::uint64_t size = 0;
    bool hasTime = false;
    std::time_t time = 0;
    // The exact times, when the entry carries them beside its DOS time.
    std::optional<EntryTimes> exactTimes;
    bool encrypted = false;
};

[[noreturn]] void RefuseEntry(const fs::path& archive, std::string_view entryName, std::string_view why) {
    throw ServiceError("The archive " + archive.string() + " was not extracted: its entry \"" +
                       std::string(entryName) + "\" " + std::string(why));
}

// Turns a libzip error into a ServiceError. A wrong or missing password gets its own message, and
// any other error names the entry, the archive and libzip's text.
[[noreturn]] void ThrowEntryError(const fs::path& archive, const PlannedEntry& entry, zip_error_t* error) {
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_WRONGPASSWD:
            throw ServiceError("The archive " + archive.string() +
                               " was not extracted: wrong password (entry \"" + entry.name + "\")");
        case ZIP_ER_NOPASSWD:
            RefuseEntry(archive, entry.name, "is encrypted and no password was given");
        default:
            // With traditional encryption one wrong password in 256 passes the header check and shows up
            // only as bad data.
            throw ServiceError(
                "Cannot extract \"" + entry.name + "\" from the archive " + archive.string() +
                (entry.encrypted ? " (damaged archive or wrong password): " : " (damaged archive): ") +
                ErrorText(error));
    }
}

// Only entries made on Unix are recognized, because their external attributes carry the file mode
// in the high 16 bits. An entry whose attributes cannot be read counts as no link.
bool IsSymbolicLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// An entry below another entry that is a file ("d" and "d/e") could only be written after the file was:
// refused before anything is written.
void RefuseEntriesBelowFiles(const std::vector<PlannedEntry>& plan, const fs::path& archivePath) {
    std::unordered_set<std::string> files;
    for (const PlannedEntry& entry : plan) {
        if (!entry.folder) {
            // Normalized forward-slash paths give both loops the same keys.
            files.insert(entry.relative.lexically_normal().generic_string());
        }
    }
    for (const PlannedEntry& entry : plan) {
        // Every ancestor is checked, so a file "d" refuses "d/e" and "d/e/f" alike, and folder
        // entries are checked too.
        for (fs::path parent = entry.relative.lexically_normal().parent_path(); !parent.empty();
             parent = parent.parent_path()) {
            if (files.contains(parent.generic_string())) {
                RefuseEntry(archivePath, entry.name, "lies below a file of the same archive");
            }
        }
    }
}

// Reads and checks every entry's name and kind; names holds every entry's name in directory order.
std::vector<PlannedEntry> PlanExtraction(zip_t* archive, const fs::path& archivePath,
                                         std::optional<std::string_view> mask,
                                         std::vector<std::string>& names) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    const std::string wantedMask = mask ? WithForwardSlashes(*mask) : std::string();
    std::vector<PlannedEntry> plan;
    // The count > 0 test skips the loop when libzip returns a negative entry count.
    for (zip_uint64_t index = 0; count > 0 && index < static_cast<zip_uint64_t>(count); ++index) {
        PlannedEntry entry;
        entry.index = index;
        entry.name = DecodedEntryName(archive, index);
        // Names are collected before the mask filters entries, so the overlap check sees the whole
        // archive.
        names.push_back(entry.name);
        // Symbolic links and unsafe names refuse the whole archive even when the mask would skip
        // the entry.
        if (IsSymbolicLink(archive, index)) {
            RefuseEntry(archivePath, entry.name, "is a symbolic link");
        }
        entry.relative = SafeRelativePath(entry.name, archivePath);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0) {
            throw ServiceError("The archive " + archivePath.string() +
                               " is damaged: " + ErrorText(zip_get_error(archive)));
        }
        // An empty relative path, from a name such as "./", means the destination itself and is
        // not extracted.
        if (entry.relative.empty() ||
            (mask && !MatchesWildcard(WithForwardSlashes(entry.name), wantedMask))) {
            continue;
        }
        entry.folder = IsFolderEntryName(entry.name);
        entry.size = entry.folder ? 0 : stat.size;
        entry.hasTime = (stat.valid & ZIP_STAT_MTIME) != 0;
        entry.time = stat.mtime;
        entry.exactTimes = ReadEntryTimes(archive, index);
        entry.encrypted =
            (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
        // Methods libzip cannot read are refused here, before anything is written (opening such an entry
        // would fail only half-way through the extraction, and libzip 1.7 leaks what it set up for it).
        if (!entry.folder && (stat.valid & ZIP_STAT_COMP_METHOD) != 0 &&
            !zip_compression_method_supported(stat.comp_method, 0)) {
            RefuseEntry(archivePath, entry.name, "is compressed with a method this program cannot read");
        }
        if (!entry.folder && entry.encrypted && !zip_encryption_method_supported(stat.encryption_method, 0)) {
            RefuseEntry(archivePath, entry.name, "is encrypted with a method this program cannot read");
        }
        plan.push_back(std::move(entry));
    }
    RefuseEntriesBelowFiles(plan, archivePath);
    return plan;
}

void CheckFreeSpace(const fs::path& archive, const fs::path& destination,
                    const std::vector<PlannedEntry>& plan) {
    std::uint64_t needed = 0;
    for (const PlannedEntry& entry : plan) {
        // The sum stops at UINT64_MAX instead of wrapping, so declared sizes that overflow still
        // fail the check.
        needed = entry.size > UINT64_MAX - needed ? UINT64_MAX : needed + entry.size;
    }
    std::error_code ignored;
    fs::path probe = fs::absolute(destination, ignored);
    // The destination may not exist yet, so the nearest existing ancestor is measured: for /a/b/c
    // with only /a present, statvfs reads /a. If nothing up to the root exists, the check is
    // skipped.
    while (!fs::exists(probe, ignored)) {
        if (!probe.has_relative_path()) {
            return;
        }
        probe = probe.parent_path();
    }
    struct statvfs volume {};
    if (::statvfs(probe.c_str(), &volume) != 0) {
        return;  // the space cannot be told; writing will report a full disk by itself
    }
    // Blocks free to unprivileged processes times the fragment size.
    const std::uint64_t available = static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    if (needed > available) {
        throw ServiceError("The archive " + archive.string() + " was not extracted: its files need " +
                           std::to_string(needed) + " bytes, but only " + std::to_string(available) +
                           " bytes are free at " + probe.string());
    }
}

// Opening an encrypted entry checks the password against its header, so a wrong password is found
// before the first file is written.
void CheckPassword(zip_t* archive, const fs::path& archivePath, const std::vector<PlannedEntry>& plan,
                   const char* password) {
    // Only encrypted file entries are opened, and no data is read from them.
    for (const PlannedEntry& entry : plan) {
        if (entry.encrypted && !entry.folder) {
            const EntryPtr opened(zip_fopen_index_encrypted(archive, entry.index, 0, password));
            if (!opened) {
                ThrowEntryError(archivePath, entry, zip_get_error(archive));
            }
        }
    }
}

// Creates the folders of entries below the destination, refusing to pass through a symbolic link that
// is already there (it could point anywhere).
class FolderMaker {
  public:
    FolderMaker(const fs::path& root, const fs::path& archive) : root_(root), archive_(archive) {}

    // Walks the prefixes of relative below root, so "a/b" checks root/a and then root/a/b.
    // Prefixes already handled in this run are skipped without touching the disk.
    void Make(const fs::path& relative, std::string_view entryName) {
        fs::path current = root_;
        fs::path made;
        for (const fs::path& part : relative) {
            current /= part;
            made /= part;
            if (made_.count(made.native()) != 0) {
                continue;
            }
            std::error_code error;
            // symlink_status does not follow a link at current, so the link itself is seen rather
            // than its target.
            const fs::file_status status = fs::symlink_status(current, error);
            if (fs::is_symlink(status)) {
                RefuseEntry(archive_, entryName,
                            "would be written through the symbolic link " + current.string());
            }
            if (!fs::exists(status)) {
                fs::create_directory(current, error);
                if (error) {
                    throw ServiceError("Cannot create the folder " + current.string() + ": " +
                                       error.message());
                }
            } else if (!fs::is_directory(status)) {
                // An existing file or other non-folder of that name blocks the entry.
                throw ServiceError("Cannot create the folder " + current.string() +
                                   ": a file of that name exists");
            }
            made_.insert(made.native());
        }
    }

  private:
    fs::path root_;
    fs::path archive_;
    std::unordered_set<std::string> made_;
};

// A file being extracted: written under a temporary name in the target folder and renamed into place
// when complete; removed again when anything fails.
class PartFile {
  public:
    // The name comes from the process id and a counter shared by every PartFile, and O_EXCL makes
    // sure the file is new. A name that already exists is retried with the next counter value,
    // while another error, or EEXIST after more than 100 attempts, raises.
    explicit PartFile(const fs::path& folder) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; fd_ < 0; ++attempt) {
            path_ =
                folder / (".vantrel-part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
                Fail(path_);
            }
        }
    }
    // Unless Commit has finished, for example after an exception from Write or a short entry, the
    // temporary file is closed and removed.
    ~PartFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!committed_) {
            ::unlink(path_.c_str());
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void Write(const char* data, std::size_t size) {
        while (size > 0) {
            // write may store fewer bytes than asked, so the loop continues with the rest and
            // retries after a signal interruption.
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                Fail(path_);
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    void Commit(const fs::path& target, const PlannedEntry& entry) {
        // A file keeps working without its stored time: failing to set it is not an error.
        if (entry.exactTimes) {
            // futimens takes the access time first and the modification time second.
            const timespec times[2] = {entry.exactTimes->accessed, entry.exactTimes->modified};
            ::futimens(fd_, times);
        } else if (entry.hasTime) {
            const timespec times[2] = {{entry.time, 0}, {entry.time, 0}};
            ::futimens(fd_, times);
        }
        // Times are set before close because they go through the descriptor. close is checked
        // because a deferred write error can surface there.
        const int closed = ::close(fd_);
        // The descriptor is marked closed before any throw, so the destructor never closes it
        // twice. A failed rename still leaves the part file for the destructor to remove.
        fd_ = -1;
        if (closed != 0) {
            Fail(path_);
        }
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            Fail(target);
        }
        committed_ = true;
    }

  private:
    [[noreturn]] static void Fail(const fs::path& path) {
        // errno is saved before the message is built, since building it may change errno.
        const int error = errno;
        throw ServiceError("Cannot write " + path.string() + ": " + std::strerror(error));
    }

    fs::path path_;
    int fd_ = -1;
    bool committed_ = false;
};

void ExtractFile(zip_t* archive, const fs::path& archivePath, const PlannedEntry& entry, const char* password,
                 const fs::path& target, std::vector<char>& buffer) {
    EntryPtr opened(zip_fopen_index_encrypted(archive, entry.index, 0, password));
    if (!opened) {
        ThrowEntryError(archivePath, entry, zip_get_error(archive));
    }
    // The part file is created in the target's own folder, so the final rename stays within one
    // file system and replaces an existing file of that name in one step.
    PartFile part(target.parent_path());
    std::uint64_t total = 0;
    for (;;) {
        // libzip checks the CRC when the last byte has been read and reports a mismatch as an error here.
        const zip_int64_t got = zip_fread(opened.get(), buffer.data(), buffer.size());
        if (got < 0) {
            ThrowEntryError(archivePath, entry, zip_file_get_error(opened.get()));
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(got);
        // Data beyond the declared size stops extraction before that chunk is written: with size
        // 10 and two chunks of 6, the second read reaches 12 and is refused.
        if (total > entry.size) {
            RefuseEntry(archivePath, entry.name, "holds more data than it declares");
        }
        part.Write(buffer.data(), static_cast<std::size_t>(got));
    }
    // A short entry is refused too, and the PartFile destructor then removes what was written.
    if (total != entry.size) {
        RefuseEntry(archivePath, entry.name, "holds less data than it declares");
    }
    part.Commit(target, entry);
}

// The plan after every check that needs neither the destination nor the password.
std::vector<PlannedEntry> CheckedPlan(zip_t* archive, const fs::path& archivePath,
                                      std::optional<std::string_view> mask) {
    std::vector<std::string> names;
    std::vector<PlannedEntry> plan = PlanExtraction(archive, archivePath, mask, names);
    // CheckEntriesDoNotOverlap receives every name, including those of entries the mask skips.
    CheckEntriesDoNotOverlap(archivePath, names);
    return plan;
}

}  // namespace

// Runs every check that needs neither a destination nor a password, over all entries, and writes
// nothing.
void CheckArchiveEntries(const fs::path& archive) {
    const ArchivePtr opened = OpenArchive(archive, ZIP_RDONLY);
    CheckedPlan(opened.get(), archive, std::nullopt);
}

void ExtractArchive(const fs::path& archive, const fs::path& destination, const char* password,
                    std::optional<std::string_view> mask) {
    const ArchivePtr opened = OpenArchive(archive, ZIP_RDONLY);
    const std::vector<PlannedEntry> plan = CheckedPlan(opened.get(), archive, mask);
    // Free space and the password are checked before the destination is created, so a refused
    // archive leaves no folder behind.
    CheckFreeSpace(archive, destination, plan);
    CheckPassword(opened.get(), archive, plan, password);

    std::error_code error;
    fs::create_directories(destination, error);
    if (error) {
        throw ServiceError("Cannot create the folder " + destination.string() + ": " + error.message());
    }
    FolderMaker folders(destination, archive);
    std::vector<char> buffer(kChunkSize);
    for (const PlannedEntry& entry : plan) {
        if (entry.folder) {
            // Folder entries are created even when empty, and files first get their parent
            // folders.
            folders.Make(entry.relative, entry.name);
        } else {
            // For a file directly below the destination the parent path is empty, so Make does
            // nothing.
            folders.Make(entry.relative.parent_path(), entry.name);
            ExtractFile(opened.get(), archive, entry, password, destination / entry.relative, buffer);
        }
    }
}

}  // namespace vantrel::zip_detail
