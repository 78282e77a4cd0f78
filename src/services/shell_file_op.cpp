#include "services/shell_file_op.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "services/file_io.h"
#include "services/file_services.h"
#include "services/path_lookup.h"
#include "services/service_error.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(std::string_view action, const fs::path& path, std::error_code error) {
    throw ServiceError("Cannot " + std::string(action) + " " + path.string() + ": " + error.message());
}

[[noreturn]] void Fail(std::string_view action, const fs::path& path, std::errc error) {
    Fail(action, path, std::make_error_code(error));
}

fs::path WithoutTrailingSeparators(std::string text) {
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

bool IsFolder(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(fs::symlink_status(path, ignored));
}

bool Exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// The items a source names: the path itself, or the entries of its folder that match a wildcard last part.
struct Sources {
    std::vector<fs::path> items;
    bool wildcard = false;
};

Sources ResolveSources(const std::string& source) {
    const fs::path path = WithoutTrailingSeparators(source);
    if (path.empty()) {
        Fail("find", path, std::errc::no_such_file_or_directory);
    }
    Sources sources;
    sources.wildcard = HasWildcard(path.filename().string());
    if (!sources.wildcard) {
        if (!Exists(path)) {
            Fail("find", path, std::errc::no_such_file_or_directory);
        }
        sources.items.push_back(path);
        return sources;
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string mask = path.filename().string();
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (MatchesWildcard(it->path().filename().string(), mask)) {
            sources.items.push_back(it->path());
        }
    }
    if (error) {
        Fail("read the folder", folder, error);
    }
    std::sort(sources.items.begin(), sources.items.end());
    return sources;
}

void DeleteItem(const fs::path& item) {
    if (item == item.root_path()) {
        Fail("delete", item, std::errc::operation_not_permitted);
    }
    std::error_code error;
    // remove_all removes a symbolic link itself and never what it points to.
    fs::remove_all(item, error);
    if (error) {
        Fail("delete", item, error);
    }
}

// Shell semantics: a destination that is an existing folder (or the folder of several sources) receives
// the items; otherwise the destination is the item's new name.
fs::path TargetFor(const fs::path& item, const fs::path& destination, bool intoFolder) {
    std::error_code ignored;
    if (intoFolder || fs::is_directory(destination, ignored)) {
        return destination / item.filename();
    }
    return destination;
}

void PrepareFolderOf(const fs::path& target) {
    std::error_code error;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), error);
        if (error) {
            Fail("create the folder", target.parent_path(), error);
        }
    }
}

// The entries of a folder, read in full before any of them is changed.
std::vector<fs::path> ChildrenOf(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        children.push_back(it->path());
    }
    if (error) {
        Fail("read the folder", folder, error);
    }
    return children;
}

// Folders are merged into an existing one; every file is written under a temporary name and renamed into
// place, so an interrupted copy never leaves a cut-off file where a complete one is expected.
void CopyTree(const fs::path& item, const fs::path& target) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(item, error);
    if (fs::is_regular_file(status)) {
        CopyFileReplacing(item, target);
        return;
    }
    if (!fs::is_directory(status)) {
        // links are copied as links; anything else is refused by the library with its reason
        fs::copy(item, target, fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, error);
        if (error) {
            Fail("copy", item, error);
        }
        return;
    }
    fs::create_directory(target, item, error);
    if (error) {
        Fail("create the folder", target, error);
    }
    for (const fs::path& child : ChildrenOf(item)) {
        CopyTree(child, target / child.filename());
    }
}

void CopyItem(const fs::path& item, const fs::path& target) {
    if (IsSameOrInside(target, item)) {
        throw ServiceError("Cannot copy " + item.string() + " onto itself or into itself (" +
                           target.string() + ")");
    }
    PrepareFolderOf(target);
    CopyTree(item, target);
}

void MoveItem(const fs::path& item, const fs::path& target) {
    std::error_code error;
    if (IsFolder(item) && IsFolder(target)) {
        // Moving a folder onto an existing folder merges the two, replacing files of the same name.
        for (const fs::path& child : ChildrenOf(item)) {
            MoveItem(child, target / child.filename());
        }
        fs::remove(item, error);
        if (error) {
            Fail("move", item, error);
        }
        return;
    }
    if (IsFolder(target)) {
        Fail("replace the folder", target, std::errc::is_a_directory);
    }
    PrepareFolderOf(target);
    fs::rename(item, target, error);
    if (error == std::errc::cross_device_link) {
        CopyItem(item, target);
        DeleteItem(item);
        return;
    }
    if (error) {
        Fail("move", item, error);
    }
}

}  // namespace

void ShellFileOp(const std::string& source, const std::string& destination, int kind) {
    if (kind < FileOpCopy || kind > FileOpRename) {
        return;
    }
    const Sources sources = ResolveSources(source);
    if (kind == FileOpDelete) {
        for (const fs::path& item : sources.items) {
            DeleteItem(item);
        }
        return;
    }
    const fs::path target = WithoutTrailingSeparators(destination);
    if (target.empty()) {
        throw ServiceError("Cannot copy, move or rename " + source + ": no destination was given");
    }
    if (kind == FileOpRename) {
        if (sources.wildcard) {
            throw ServiceError("Cannot rename several items of " + source + " to one name " + destination);
        }
        std::error_code error;
        fs::rename(sources.items.front(), target, error);
        if (error) {
            Fail("rename", sources.items.front(), error);
        }
        return;
    }
    if (sources.wildcard) {
        std::error_code error;
        fs::create_directories(target, error);
        if (error) {
            Fail("create the folder", target, error);
        }
    }
    for (const fs::path& item : sources.items) {
        const fs::path itemTarget = TargetFor(item, target, sources.wildcard);
        if (kind == FileOpCopy) {
            CopyItem(item, itemTarget);
        } else if (itemTarget.lexically_normal() != item.lexically_normal()) {
            MoveItem(item, itemTarget);  // an item moved onto itself stays as it is
        }
    }
}

}  // namespace vantrel
