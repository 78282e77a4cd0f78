#include "submit/backup_lilun.h"

#include <string>
#include <system_error>
#include <vector>

#include "platform/file_attributes.h"
#include "services/archive.h"
#include "services/file_io.h"
#include "services/service_error.h"
#include "submit/file_steps.h"
#include "transfer/environment_export.h"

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
    return CopyReplacing(built, backup);
}

class ScratchCleaner {
  public:
    explicit ScratchCleaner(fs::path folder) : folder_(std::move(folder)) {}
    ~ScratchCleaner() { EmptyFolder(folder_); }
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
    EmptyFolder(scratch);
    fs::create_directories(scratch, error);
    if (error) {
        throw ServiceError(SystemErrorText("Cannot create", scratch, error.value()));
    }

    std::vector<std::string> unreadable;
    const std::string folderList = std::string(app::ExamInfName) + "|";
    console::CopyEnvironment(context, folderList, scratch, unreadable);

    const fs::path built = fs::path(session.WorkDir) / "考试备份.zip";
    fs::remove(built, error);
    if (error) {
        // Packing into a stale archive would add to what it holds instead of replacing it.
        throw ServiceError(SystemErrorText("Cannot remove", built, error.value()));
    }
    ZipFolders(built, scratch, folderList);
    const fs::path backup = fs::path(session.StudentDir) / "考试备份";
    const bool replaced = ReplaceBackup(built, backup);
    fs::remove(built, error);
    if (replaced) {
        platform::SetHidden(backup);
    }
}

}  // namespace vantrel::submit
