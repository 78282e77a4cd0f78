/*
 * Turns names from a paper's file list into paths inside the examinee folder, refusing any name
 * that could lead outside it. ListNamesFile compares list items with a name by the paths both
 * resolve to.
 */
#include "marks/material_file.h"

#include "services/path_lookup.h"
#include "services/service_error.h"
#include "services/string_utils.h"

namespace vantrel::marks {

namespace fs = std::filesystem;

fs::path MaterialFilePath(const std::string& folder, const std::string& name) {
    // Backslashes become slashes first, so that "sub\a.doc" splits into a folder and a file on
    // this system.
    const fs::path relative(ReplaceAll(name, "\\", "/"));
    // has_filename is false for a name that ends in a slash, such as "sub/".
    if (name.empty() || relative.is_absolute() || !relative.has_filename()) {
        throw ServiceError("the file list names an unusable file \"" + name + "\"");
    }
    for (const auto& part : relative) {
        // Any ".." is refused, even one that would stay inside, such as "a/../b.doc".
        if (part == "..") {
            throw ServiceError("the file list names a file outside the examinee folder: \"" + name + "\"");
        }
    }
    const fs::path parent = fs::path(folder) / relative.parent_path();
    // The folders are joined as written; only the last part is searched for without regard to
    // case.
    return FindIgnoringCase(parent, relative.filename().string());
}

bool ListNamesFile(const std::string& fileList, const std::string& folder, const std::string& name) {
    // An unusable name raises here, unlike an unusable list item, which is skipped below.
    const fs::path file = MaterialFilePath(folder, name);
    for (const std::string& item : SplitTerminatedList(fileList, '|')) {
        try {
            // Resolved paths are compared, so "A.DOC" in the list matches the name "a.doc" when
            // both resolve to the same file on disk.
            if (MaterialFilePath(folder, item) == file) {
                return true;
            }
        } catch (const ServiceError&) {
            // names no file of the folder
        }
    }
    return false;
}

}  // namespace vantrel::marks
