#include "submit/backup_lilun.h"

#include <string>
#include <system_error>
#include <vector>

#include "console/environment_export.h"
#include "platform/file_attributes.h"
#include "services/archive.h"
#include "services/file_io.h"
#include "services/service_error.h"

namespace vantrel::submit {

namespace fs = std::filesystem;

namespace {

// Puts the new backup in place of the old one in one step: a rename over it, or across file systems a
// copy under a temporary name beside it, renamed. False when the old backup cannot be replaced (it is
// locked); it then stays as it was.
bool ReplaceBackup(const fs::path& built, const fs::path& backup) {
    std::error_code error;
    fs::rename(built, backup, error);
    if (!error) {
        SyncToDisk(backup);
        return true;
    }
    if (error != std::errc::cross_device_link) {
        return false;
    }
    const fs::path partial = backup.parent_path() / ("." + backup.filename().string() + ".part");
    fs::copy_file(built, partial, fs::copy_options::overwrite_existing, error);
    if (!error) {
        SyncToDisk(partial);
        fs::rename(partial, backup, error);
    }
    if (error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return false;
    }
    SyncToDisk(backup);
    return true;
}

class ScratchCleaner {
  public:
    explicit ScratchCleaner(fs::path folder) : folder_(std::move(folder)) {}
    ~ScratchCleaner() {
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ignored)) {
            fs::remove_all(entry.path(), ignored);
        }
    }
    ScratchCleaner(const ScratchCleaner&) = delete;
    ScratchCleaner& operator=(const ScratchCleaner&) = delete;

  private:
    fs::path folder_;
};

}  // namespace

void backupLilun(app::AppContext& context) {
    app::ExamSession& session = context.session;
    session.TheoryDirty = false;
    std::error_code error;
    if (!fs::is_directory(session.StudentDir, error)) {
        return;
    }
    const fs::path scratch = console::ScratchFolder(session);
    ScratchCleaner cleaner(scratch);
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch, error)) {
        fs::remove_all(entry.path(), error);
    }
    fs::create_directories(scratch, error);
    if (error) {
        throw ServiceError(SystemErrorText("Cannot create", scratch, error.value()));
    }

    std::vector<std::string> unreadable;
    const std::string folderList = std::string(app::ExamInfName) + "|";
    console::CopyEnvironment(context, folderList, scratch, unreadable);

    const fs::path built = fs::path(session.WorkDir) / "考试备份.zip";
    fs::remove(built, error);
    ZipFolders(built, scratch, folderList);
    const fs::path backup = fs::path(session.StudentDir) / "考试备份";
    const bool replaced = ReplaceBackup(built, backup);
    fs::remove(built, error);
    if (replaced) {
        platform::SetHidden(backup);
    }
}

}  // namespace vantrel::submit
