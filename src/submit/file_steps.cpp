#include "submit/file_steps.h"

#include <system_error>

#include "services/file_io.h"

namespace vantrel::submit {

bool CopyReplacing(const std::filesystem::path& source, const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    const fs::path partial = target.parent_path() / ("." + target.filename().string() + ".part");
    std::error_code error;
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, error);
    if (!error) {
        SyncToDisk(partial);
        fs::rename(partial, target, error);
    }
    if (error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return false;
    }
    SyncToDisk(target);
    return true;
}

void EmptyFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace vantrel::submit
