#include "services/archive.h"

#include <zip.h>

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>

#include "services/service_error.h"
#include "services/string_utils.h"
#include "services/zip_entry_name.h"
#include "services/zip_extract.h"
#include "services/zip_handle.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

std::string JoinEntryName(const std::string& folder, const fs::path& name) {
    return zip_detail::CleanEntryName(folder + "/" + name.string());
}

bool IsTheArchive(const fs::path& file, const fs::path& archive) {
    std::error_code ignored;
    return file.filename() == archive.filename() && fs::equivalent(file, archive, ignored);
}

// Adds the folder's entry and, in name order, its files and subfolders. Links and special files are
// left out: a link could pull in files from outside the folder, a pipe would block the writer. The
// archive itself is left out when it lies in a packed folder. A file or subfolder that cannot be read is
// left out and named in skipped; the rest of the folder is still added.
void AddFolderTree(ZipWriter& writer, const fs::path& archive, const fs::path& folder,
                   const std::string& entryName, std::vector<std::string>& skipped) {
    if (!entryName.empty()) {
        writer.AddDirectory(entryName + "/");
    }
    std::vector<fs::directory_entry> children;
    try {
        children.assign(fs::directory_iterator(folder), fs::directory_iterator());
    } catch (const fs::filesystem_error&) {
        skipped.push_back(entryName + "/");
        return;
    }
    std::sort(children.begin(), children.end());
    for (const fs::directory_entry& child : children) {
        const std::string childName = JoinEntryName(entryName, child.path().filename());
        std::error_code error;
        const fs::file_status status = child.symlink_status(error);
        if (error || status.type() == fs::file_type::not_found) {
            skipped.push_back(childName);  // gone since the folder was listed
        } else if (fs::is_directory(status)) {
            AddFolderTree(writer, archive, child.path(), childName, skipped);
        } else if (fs::is_regular_file(status) && !IsTheArchive(child.path(), archive)) {
            try {
                writer.AddFile(child.path(), childName);
            } catch (const ServiceError&) {
                skipped.push_back(childName);
            }
        }
    }
}

}  // namespace

void ZipFolders(const fs::path& archive, const fs::path& baseFolder, std::string_view folderList,
                std::vector<std::string>* skipped) {
    std::vector<std::string> leftOut;
    ZipWriter writer(archive, ArchivePassword);
    for (const std::string& name : SplitTerminatedList(folderList)) {
        const fs::path folder = baseFolder / name;
        std::error_code ignored;
        if (!fs::is_directory(folder, ignored)) {
            continue;
        }
        try {
            AddFolderTree(writer, archive, folder, zip_detail::CleanEntryName(name), leftOut);
        } catch (const std::exception&) {
            // A folder that cannot be added does not keep the other folders out of the archive.
            leftOut.push_back(zip_detail::CleanEntryName(name) + "/");
        }
    }
    for (std::string& name : writer.CloseLeavingOutVanishedFiles()) {
        leftOut.push_back(std::move(name));
    }
    if (skipped != nullptr) {
        *skipped = std::move(leftOut);
    }
}

void UnzipAll(const fs::path& archive, const fs::path& destination) {
    const std::string password(ArchivePassword);
    zip_detail::ExtractArchive(archive, destination, password.c_str(), std::nullopt);
}

void UnzipAllPlain(const fs::path& archive, const fs::path& destination) {
    zip_detail::ExtractArchive(archive, destination, nullptr, std::nullopt);
}

void CheckPlainArchive(const fs::path& archive) {
    zip_detail::CheckArchiveEntries(archive);
}

void UnzipMatching(const fs::path& archive, const fs::path& destination, std::string_view mask) {
    const std::string password(ArchivePassword);
    zip_detail::ExtractArchive(archive, destination, password.c_str(), mask);
}

void ListArchiveEntries(std::vector<ArchiveEntryRow>& rows, const fs::path& archive,
                        std::string_view fileId) {
    const std::size_t rowsBefore = rows.size();
    const zip_detail::ArchivePtr opened = zip_detail::OpenArchive(archive, ZIP_RDONLY);
    const zip_int64_t count = zip_get_num_entries(opened.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        std::string name = zip_detail::DecodedEntryName(opened.get(), static_cast<zip_uint64_t>(index));
        if (zip_detail::IsFolderEntryName(name)) {
            continue;  // folder entries still count in the numbering
        }
        rows.push_back({std::to_string(static_cast<std::size_t>(index) + rowsBefore + 1), std::move(name),
                        std::string(fileId), archive.string()});
    }
}

bool CanOpenArchive(const fs::path& archive) {
    std::string ignored;
    return zip_detail::TryOpenArchive(archive, ZIP_RDONLY | ZIP_CHECKCONS, ignored) != nullptr;
}

}  // namespace vantrel
