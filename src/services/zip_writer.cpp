#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <system_error>

#include "services/archive.h"
#include "services/service_error.h"
#include "services/zip_compressibility.h"
#include "services/zip_file_times.h"
#include "services/zip_handle.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// Up to this size libzip itself keeps the smaller of the stored and the deflated form (it compares both
// when the whole entry fits in its first buffer, deflating at its own default, the maximum level, which
// costs nothing measurable at this size); above it the entry's samples decide between storing and
// deflating at the normal level.
constexpr std::uint64_t kLibzipDecidesUpTo = 4096;
constexpr zip_uint32_t kNormalDeflateLevel = 6;

// An archive without entries: only the end-of-central-directory record.
constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};

}  // namespace

struct ZipWriter::Impl {
    fs::path archive;
    std::string password;
    zip_t* handle = nullptr;
    // Bytes of AddBytes entries; libzip reads them when the archive is written.
    std::list<std::string> buffers;
    // The sources of AddFile entries, by entry name; libzip reads them when the archive is written.
    std::map<std::string, fs::path> files;

    [[noreturn]] void Fail(std::string_view what, std::string_view entry, const std::string& why) const {
        throw ServiceError("Cannot " + std::string(what) + " \"" + std::string(entry) + "\" in the archive " +
                           archive.string() + ": " + why);
    }

    // Writes the archive; false (the archive still open and unchanged) when libzip cannot.
    bool TryClose() {
        const bool empty = zip_get_num_entries(handle, 0) == 0;
        if (zip_close(handle) != 0) {
            return false;
        }
        handle = nullptr;
        buffers.clear();
        files.clear();
        // libzip writes no file for an archive without entries; a new archive is still created, empty.
        std::error_code ignored;
        if (empty && !fs::exists(archive, ignored)) {
            std::ofstream out(archive, std::ios::binary);
            out.write(kEmptyArchive, sizeof kEmptyArchive);
            out.close();
            if (!out) {
                const std::string why = std::strerror(errno);
                throw ServiceError("Cannot write the archive " + archive.string() + ": " + why);
            }
        }
        return true;
    }

    [[noreturn]] void FailClose() {
        const std::string why = zip_strerror(handle);
        zip_discard(handle);
        handle = nullptr;
        throw ServiceError("Cannot write the archive " + archive.string() + ": " + why);
    }

    // Adds source under entryName (replacing an entry of that name) with the chosen method and encryption;
    // returns the entry's index.
    zip_uint64_t Add(std::string_view entryName, zip_source_t* source, std::uint64_t size,
                     bool looksIncompressible) {
        const std::string name(entryName);
        const zip_int64_t index = zip_file_add(handle, name.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            Fail("add", entryName, zip_strerror(handle));
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        int failed = 0;
        if (size <= kLibzipDecidesUpTo) {
            failed = zip_set_file_compression(handle, entry, ZIP_CM_DEFAULT, 0);
        } else if (looksIncompressible) {
            failed = zip_set_file_compression(handle, entry, ZIP_CM_STORE, 0);
        } else {
            failed = zip_set_file_compression(handle, entry, ZIP_CM_DEFLATE, kNormalDeflateLevel);
        }
        if (failed == 0 && !password.empty()) {
            failed = zip_file_set_encryption(handle, entry, ZIP_EM_TRAD_PKWARE, password.c_str());
        }
        if (failed != 0) {
            const std::string why = zip_strerror(handle);
            zip_delete(handle, entry);  // never write an entry without its encryption
            Fail("add", entryName, why);
        }
        return entry;
    }
};

ZipWriter::ZipWriter(const fs::path& archive, std::string_view password) : impl_(nullptr) {
    auto impl = std::make_unique<Impl>();
    impl->archive = archive;
    impl->password = password;
    // An empty file holds nothing to keep (libzip would call it "not a zip archive"): it is a new archive.
    std::error_code ignored;
    const bool emptyFile = fs::is_regular_file(archive, ignored) && fs::file_size(archive, ignored) == 0;
    std::string why;
    zip_detail::ArchivePtr opened =
        zip_detail::TryOpenArchive(archive, emptyFile ? ZIP_CREATE | ZIP_TRUNCATE : ZIP_CREATE, why);
    if (!opened) {
        throw ServiceError("Cannot open the archive " + archive.string() + " for writing: " + why);
    }
    impl->handle = opened.release();
    impl_ = impl.release();
}

ZipWriter::~ZipWriter() {
    if (impl_->handle != nullptr) {
        zip_discard(impl_->handle);  // not closed: an error stopped the caller, so nothing is written
    }
    delete impl_;
}

void ZipWriter::AddFile(const fs::path& source, std::string_view entryName) {
    if (impl_->handle == nullptr) {
        impl_->Fail("add", entryName, "the archive is already closed");
    }
    // The file is read now for its samples, which also shows at once that it can be read; its data is
    // streamed from disk only when the archive is written.
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const std::string why = std::strerror(errno);
        impl_->Fail("add", entryName, "cannot read " + source.string() + ": " + why);
    }
    struct stat info {};
    const bool readable = ::fstat(fd, &info) == 0;
    if (!readable || !S_ISREG(info.st_mode)) {
        const std::string why = readable ? "not a regular file" : std::strerror(errno);
        ::close(fd);
        impl_->Fail("add", entryName, "cannot read " + source.string() + ": " + why);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const bool incompressible = size > kLibzipDecidesUpTo && zip_detail::FileLooksIncompressible(fd, size);
    ::close(fd);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* data = zip_source_file_create(source.c_str(), 0, -1, &error);
    if (data == nullptr) {
        const std::string why = zip_detail::ErrorText(&error);
        zip_error_fini(&error);
        impl_->Fail("add", entryName, why);
    }
    zip_error_fini(&error);
    const zip_uint64_t entry = impl_->Add(entryName, data, size, incompressible);
    if (!zip_detail::SetEntryTimes(impl_->handle, entry, {info.st_mtim, info.st_atim})) {
        const std::string why = zip_strerror(impl_->handle);
        zip_delete(impl_->handle, entry);
        impl_->Fail("add", entryName, why);
    }
    impl_->files[std::string(entryName)] = source;
}

void ZipWriter::AddBytes(std::string_view entryName, std::string bytes) {
    if (impl_->handle == nullptr) {
        impl_->Fail("add", entryName, "the archive is already closed");
    }
    impl_->files.erase(std::string(entryName));
    const std::string& kept = impl_->buffers.emplace_back(std::move(bytes));
    zip_source_t* data = zip_source_buffer(impl_->handle, kept.data(), kept.size(), 0);
    if (data == nullptr) {
        impl_->Fail("add", entryName, zip_strerror(impl_->handle));
    }
    const bool incompressible =
        kept.size() > kLibzipDecidesUpTo &&
        zip_detail::BytesLookIncompressible(reinterpret_cast<const unsigned char*>(kept.data()), kept.size());
    impl_->Add(entryName, data, kept.size(), incompressible);
}

void ZipWriter::AddDirectory(std::string_view entryName) {
    if (impl_->handle == nullptr) {
        impl_->Fail("add", entryName, "the archive is already closed");
    }
    std::string name(entryName);
    if (name.empty() || name.back() != '/') {
        name += '/';
    }
    // An archive that is added to may hold the folder already.
    if (zip_name_locate(impl_->handle, name.c_str(), 0) >= 0) {
        return;
    }
    if (zip_dir_add(impl_->handle, name.c_str(), 0) < 0) {
        impl_->Fail("add", entryName, zip_strerror(impl_->handle));
    }
}

void ZipWriter::Close() {
    if (impl_->handle != nullptr && !impl_->TryClose()) {
        impl_->FailClose();
    }
}

// A failed zip_close leaves the archive open and unchanged, so the entries whose files are gone can be
// taken out and the archive written again.
std::vector<std::string> ZipWriter::CloseLeavingOutVanishedFiles() {
    std::vector<std::string> vanished;
    while (impl_->handle != nullptr && !impl_->TryClose()) {
        std::vector<std::string> gone;
        for (const auto& [entryName, source] : impl_->files) {
            const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd < 0) {
                gone.push_back(entryName);
            } else {
                ::close(fd);
            }
        }
        if (gone.empty()) {
            impl_->FailClose();  // the failure lies elsewhere
        }
        for (const std::string& entryName : gone) {
            const zip_int64_t index = zip_name_locate(impl_->handle, entryName.c_str(), 0);
            if (index >= 0) {
                zip_delete(impl_->handle, static_cast<zip_uint64_t>(index));
            }
            impl_->files.erase(entryName);
            vanished.push_back(entryName);
        }
    }
    return vanished;
}

}  // namespace vantrel
