/*
 * Reads, replaces and adds parts of a zip package held in memory through libzip, then writes the
 * changed package back to a string. The constructor opens the archive on source_ and keeps an
 * extra reference to that source. Read finds a part by name without regard to case and drains it
 * through ReadToEnd. Put keeps the new bytes in pending_ and replaces or adds the entry. Finish
 * closes the archive, which writes the package into the source, and moves out its content; after
 * that archive_ is null and Has answers false.
 */
#include "platform/zip_package.h"

#include "platform/platform_error.h"

namespace vantrel::platform {
namespace {

std::string ArchiveError(zip_t* archive) {
    return zip_error_strerror(zip_get_error(archive));
}

PlatformError PartError(std::string_view name, const char* failed, zip_t* archive) {
    return PlatformError("the part " + std::string(name) + " cannot be " + failed + ": " +
                         ArchiveError(archive));
}

// Calls read(buffer, size) until it reports the end (0); nothing when it reports an error (< 0).
template <typename Read>
std::optional<std::string> ReadToEnd(Read read) {
    std::string content;
    char buffer[65536];
    zip_int64_t count = 0;
    // The loop stops on 0 (end) or a negative count (error), and count keeps that last value for
    // the check below.
    while ((count = read(buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(count));
    }
    if (count < 0) {
        return std::nullopt;
    }
    return content;
}

}  // namespace

ZipPackage::ZipPackage(std::string bytes) : source_(std::move(bytes)) {
    zip_error_t error;
    zip_error_init(&error);
    // When source_ holds no libzip source, archive_ stays null and the throw below is taken.
    if (source_.get() != nullptr) {
        archive_ = zip_open_from_source(source_.get(), ZIP_CHECKCONS, &error);
    }
    if (archive_ == nullptr) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw PlatformError("not a readable zip package: " + text);
    }
    zip_error_fini(&error);
    // The archive owns the source now; this reference keeps it, and the package written into it, past
    // zip_close.
    zip_source_keep(source_.get());
}

ZipPackage::~ZipPackage() {
    if (archive_ != nullptr) {
        zip_discard(archive_);
    }
}

bool ZipPackage::Has(std::string_view name) const {
    return archive_ != nullptr && zip_name_locate(archive_, std::string(name).c_str(), ZIP_FL_NOCASE) >= 0;
}

std::optional<std::string> ZipPackage::Read(std::string_view name) const {
    const zip_int64_t index = zip_name_locate(archive_, std::string(name).c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
        return std::nullopt;
    }
    zip_stat_t stat;
    // The part is opened only when its stat succeeds; either failure leaves part null and raises.
    zip_file_t* part = zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) == 0
                           ? zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0)
                           : nullptr;
    if (part == nullptr) {
        throw PartError(name, "read", archive_);
    }
    auto content =
        ReadToEnd([part](char* buffer, std::size_t size) { return zip_fread(part, buffer, size); });
    // The part is closed before the read result is checked, so a failed read does not leave it
    // open.
    zip_fclose(part);
    if (!content) {
        throw PartError(name, "read", archive_);
    }
    return content;
}

void ZipPackage::Put(std::string_view name, std::string bytes) {
    // zip_source_buffer is given 0 as freep, so the archive reads from these bytes at zip_close
    // and does not free them. pending_ is a deque, so later puts do not move strings already kept.
    const std::string& kept = pending_.emplace_back(std::move(bytes));
    zip_source_t* part = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
    if (part == nullptr) {
        throw PartError(name, "written", archive_);
    }
    const zip_int64_t index = zip_name_locate(archive_, std::string(name).c_str(), ZIP_FL_NOCASE);
    const bool stored = index >= 0
                            ? zip_file_replace(archive_, static_cast<zip_uint64_t>(index), part, 0) == 0
                            : zip_file_add(archive_, std::string(name).c_str(), part, ZIP_FL_ENC_UTF_8) >= 0;
    if (!stored) {
        // A source that neither zip_file_replace nor zip_file_add took is still the caller's to
        // free.
        zip_source_free(part);
        throw PartError(name, "written", archive_);
    }
}

std::string ZipPackage::Finish() {
    // On failure archive_ stays set, so the destructor discards it.
    if (zip_close(archive_) != 0) {
        throw PlatformError("the package cannot be written: " + ArchiveError(archive_));
    }
    archive_ = nullptr;
    // The reference taken in the constructor keeps the source alive after zip_close, so its
    // content can be moved out here.
    return std::move(source_.content());
}

}  // namespace vantrel::platform
