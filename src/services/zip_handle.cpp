/*
 * Opens libzip archives by path into owning handles, either reporting failure through an out
 * string or raising ServiceError with the archive's name. OpenArchive wraps TryOpenArchive, which
 * builds a file source first and then opens from it.
 */
#include "services/zip_handle.h"

#include "services/service_error.h"

namespace vantrel::zip_detail {

std::string ErrorText(zip_error_t* error) {
    return zip_error_strerror(error);
}

ArchivePtr TryOpenArchive(const std::filesystem::path& archive, int flags, std::string& errorText) {
    // Opening through a file source keeps the system error (zip_open would report only libzip's code).
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(archive.c_str(), 0, -1, &error);
    zip_t* opened = nullptr;
    if (source != nullptr) {
        opened = zip_open_from_source(source, flags, &error);
        if (opened == nullptr) {
            // On failure libzip does not take the source, so it is freed here; on success the
            // archive owns it.
            zip_source_free(source);
        }
    }
    if (opened == nullptr) {
        errorText = ErrorText(&error);
    }
    zip_error_fini(&error);
    return ArchivePtr(opened);
}

ArchivePtr OpenArchive(const std::filesystem::path& archive, int flags) {
    std::string errorText;
    ArchivePtr opened = TryOpenArchive(archive, flags, errorText);
    if (!opened) {
        throw ServiceError("Cannot open the archive " + archive.string() + ": " + errorText);
    }
    return opened;
}

}  // namespace vantrel::zip_detail
