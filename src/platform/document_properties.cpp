/*
 * Reads and writes Comments and Keywords of office documents on disk. The whole file is read, and
 * its content decides the path: an OLE2 compound file, or else a zip package whose kind must be
 * recognized. The summary helpers change the bytes, which are then written back. Writing first
 * runs CheckWritable, and PlatformErrors from parsing are rethrown with the file name in front.
 */
#include "platform/document_properties.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/compound_summary.h"
#include "platform/file_share_lock.h"
#include "platform/package_summary.h"
#include "platform/platform_error.h"
#include "platform/unique_fd.h"
#include "platform/zip_package.h"
#include "services/file_io.h"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;

std::string Named(const fs::path& file, const std::string& problem) {
    // Example: "\"/docs/a.doc\": is read-only".
    return "\"" + file.string() + "\": " + problem;
}

// True when another process holds a record lock on the file, as office programs take on the documents
// they have open.
bool HasRecordLock(const fs::path& file) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    // A zero-initialized probe covers the whole file. F_GETLK either describes a conflicting lock
    // or sets l_type to F_UNLCK, so a lock found here is another process's. A file that cannot be
    // opened counts as unlocked.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd.get(), F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// The lock file an office suite leaves beside a document it has open.
bool HasOfficeLockFile(const fs::path& file) {
    std::error_code error;
    // Example: "report.odt" is held when ".~lock.report.odt#" exists in its folder. An error
    // counts as absent.
    return fs::exists(file.parent_path() / (".~lock." + file.filename().string() + "#"), error);
}

// Refuses documents that must keep their properties: read-only ones and those another program holds.
void CheckWritable(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        throw PlatformError(ErrorText(Named(file, "cannot be opened"), errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw PlatformError(Named(file, "is not a file"));
    }
    // Both tests are needed: access alone succeeds for a privileged process even when the write
    // bit is off.
    if ((status.st_mode & S_IWUSR) == 0 || ::access(file.c_str(), W_OK) != 0) {
        throw PlatformError(Named(file, "is read-only"));
    }
    if (FileShareLock::IsLockedByOthers(file) || HasRecordLock(file) || HasOfficeLockFile(file)) {
        throw PlatformError(Named(file, "is open in another program"));
    }
}

}  // namespace

void OfficeDocumentProperties::WriteSummary(const fs::path& file, const std::string& comments,
                                            const std::string& keywords) {
    // Runs before reading, so a refused file is never parsed.
    CheckWritable(file);
    std::string bytes = ReadWholeFile(file);
    std::string changed;
    try {
        // Anything without the compound signature is treated as a zip package. Parse errors from
        // either path are caught below and named.
        if (IsCompoundFile(bytes)) {
            changed = WithCompoundSummary(bytes, comments, keywords);
        } else {
            ZipPackage package(std::move(bytes));
            const PackageKind kind = KindOfPackage(package);
            if (kind == PackageKind::None) {
                throw PlatformError("not an office document");
            }
            SetPackageSummary(package, kind, comments, keywords);
            changed = package.Finish();
        }
    } catch (const PlatformError& e) {
        throw PlatformError(Named(file, e.what()));
    }
    // The mode read before writing is put back on the replaced file. When it could not be read,
    // nothing is restored, and a failure to restore is ignored.
    std::error_code error;
    const fs::perms permissions = fs::status(file, error).permissions();
    WriteFileReplacing(file, changed);
    if (!error) {
        fs::permissions(file, permissions, error);
    }
}

std::string OfficeDocumentProperties::ReadComments(const fs::path& file) {
    // Reading skips CheckWritable, so read-only or locked documents can still be read. Errors of
    // ReadWholeFile are not renamed here.
    std::string bytes = ReadWholeFile(file);
    try {
        if (IsCompoundFile(bytes)) {
            return CompoundComments(bytes);
        }
        const ZipPackage package(std::move(bytes));
        const PackageKind kind = KindOfPackage(package);
        if (kind == PackageKind::None) {
            throw PlatformError("not an office document");
        }
        return PackageComments(package, kind);
    } catch (const PlatformError& e) {
        throw PlatformError(Named(file, e.what()));
    }
}

DocumentProperties& SystemDocumentProperties() {
    // Created on first call and shared by every caller.
    static OfficeDocumentProperties properties;
    return properties;
}

}  // namespace vantrel::platform
