#include "services/archive.h"

#include <zip.h>

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <unordered_set>

#include "services/service_error.h"
#include "services/string_utils.h"
#include "services/zip_entry_name.h"
#include "services/zip_extract.h"
#include "services/zip_handle.h"
#include "services/zip_name_clashes.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

bool IsTheArchive(const fs::path& file, const fs::path& archive) {
    std::error_code ignored;
    return file.filename() == archive.filename() && fs::equivalent(file, archive, ignored);
}

// One folder or file met while walking the listed folders.
struct WalkedEntry {
    zip_detail::PackedName stored;
    fs::path source;
    // The path below the base folder as it is on disk, "/"-separated: how a left-out entry is named.
    std::string shownName;
};

// Lists the folder's entry and, in name order, its files and subfolders. Links and special files are
// left out: a link could pull in files from outside the folder, a pipe would block the writer. The
// archive itself is left out when it lies in a packed folder. A subfolder that cannot be listed or an
// entry that vanished is named in skipped; the rest of the folder is still walked.
void WalkFolderTree(const fs::path& archive, const WalkedEntry& folder, std::vector<WalkedEntry>& walked,
                    std::vector<std::string>& skipped) {
    if (!folder.stored.name.empty()) {
        walked.push_back(folder);
    }
    std::vector<fs::directory_entry> children;
    try {
        children.assign(fs::directory_iterator(folder.source), fs::directory_iterator());
    } catch (const fs::filesystem_error&) {
        skipped.push_back(folder.shownName + "/");
        return;
    }
    std::sort(children.begin(), children.end());
    for (const fs::directory_entry& child : children) {
        const std::string fileName = child.path().filename().string();
        WalkedEntry entry;
        entry.source = child.path();
        entry.shownName = folder.shownName + "/" + fileName;
        entry.stored.name = zip_detail::CleanEntryName(folder.stored.name + "/" + fileName);
        entry.stored.exact = folder.stored.exact && fileName.find('\\') == std::string::npos;
        std::error_code error;
        const fs::file_status status = child.symlink_status(error);
        if (error || status.type() == fs::file_type::not_found) {
            skipped.push_back(entry.shownName);  // gone since the folder was listed
        } else if (fs::is_directory(status)) {
            entry.stored.folder = true;
            WalkFolderTree(archive, entry, walked, skipped);
        } else if (fs::is_regular_file(status) && !IsTheArchive(child.path(), archive)) {
            walked.push_back(std::move(entry));
        }
    }
}

}  // namespace

void ZipFolders(const fs::path& archive, const fs::path& baseFolder, std::string_view folderList,
                std::vector<std::string>* skipped, std::vector<std::string>* sameName) {
    std::vector<std::string> leftOut;
    std::vector<WalkedEntry> walked;
    for (const std::string& name : SplitTerminatedList(folderList)) {
        const fs::path folder = baseFolder / name;
        std::error_code ignored;
        if (!fs::is_directory(folder, ignored)) {
            continue;
        }
        WalkedEntry top;
        top.source = folder;
        top.stored = {zip_detail::CleanEntryName(name), true, true};
        top.shownName = top.stored.name;
        try {
            WalkFolderTree(archive, top, walked, leftOut);
        } catch (const std::exception&) {
            // A folder that cannot be walked does not keep the other folders out of the archive.
            leftOut.push_back(top.shownName + "/");
        }
    }

    // Overlapping folder lists ("a|a|", "a|a/b|") walk some entries twice: each goes in once.
    std::unordered_set<std::string> sources;
    std::erase_if(walked, [&](const WalkedEntry& entry) {
        return !sources.insert(entry.source.lexically_normal().string()).second;
    });
    std::vector<zip_detail::PackedName> names;
    names.reserve(walked.size());
    for (const WalkedEntry& entry : walked) {
        names.push_back(entry.stored);
    }
    const std::vector<zip_detail::PackedNameFate> fates = zip_detail::ResolveNameClashes(names);
    std::vector<std::string> clashing;
    ZipWriter writer(archive, ArchivePassword);
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const WalkedEntry& entry = walked[i];
        if (fates[i] == zip_detail::PackedNameFate::Clash) {
            if (!entry.stored.folder) {
                clashing.push_back(entry.shownName);
            }
            continue;
        }
        if (fates[i] == zip_detail::PackedNameFate::Duplicate) {
            continue;
        }
        try {
            if (entry.stored.folder) {
                writer.AddDirectory(entry.stored.name + "/");
            } else {
                writer.AddFile(entry.source, entry.stored.name);
            }
        } catch (const ServiceError&) {
            leftOut.push_back(entry.shownName + (entry.stored.folder ? "/" : ""));
        }
    }
    for (std::string& name : writer.CloseLeavingOutVanishedFiles()) {
        leftOut.push_back(std::move(name));
    }
    if (skipped != nullptr) {
        *skipped = std::move(leftOut);
    }
    if (sameName != nullptr) {
        *sameName = std::move(clashing);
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
