/*
 * Computes a folder signature for change detection and packs the examinee's environment apart from
 * the live session. The constructor copies what packing needs into members of its own. Pack later
 * runs the environment export with the answer database taken from a given snapshot.
 */
#include "submit/live_files_package.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "transfer/environment_export.h"
#include "transfer/package_name.h"

namespace vantrel::submit {

namespace fs = std::filesystem;

std::string FolderSignature(const fs::path& folder) {
    std::vector<std::string> entries;
    std::error_code error;
    // The error code is shared by the walk and by reading each entry, so any error ends the walk
    // with the entries gathered so far.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        // symlink_status does not follow links, so links and folders enter by name only; only
        // regular files add size and write time.
        const fs::file_status status = it->symlink_status(error);
        std::string line = it->path().lexically_relative(folder).string();
        if (fs::is_regular_file(status)) {
            line += '\t' + std::to_string(it->file_size(error)) + '\t' +
                    std::to_string(it->last_write_time(error).time_since_epoch().count());
        }
        entries.push_back(std::move(line));
    }
    // Sorting makes the signature independent of the order the walk visits entries in.
    std::sort(entries.begin(), entries.end());
    std::string signature;
    for (const std::string& entry : entries) {
        signature += entry + '\n';
    }
    return signature;
}

// session_, unopened_ and clock_ are declared before context_, so they exist when context_ is
// built to refer to them.
LiveFilesPackage::LiveFilesPackage(const app::AppContext& context, fs::path workFolder)
    : clock_(context.clock.Now()),
      context_{session_,       unopened_,         context.dialogs,   clock_,
               context.drives, context.messenger, context.programDir},
      database_(context.sessionDb.File()),
      workFolder_(std::move(workFolder)) {
    const app::ExamSession& s = context.session;
    for (auto field :
         {&app::ExamSession::ExamDrive, &app::ExamSession::StudentDir, &app::ExamSession::ExamInfDir,
          &app::ExamSession::PaperStoreDir, &app::ExamSession::DirList, &app::ExamSession::ExamName,
          &app::ExamSession::PaperPwd, &app::ExamSession::SessionName, &app::ExamSession::ExamRoom,
          &app::ExamSession::ExamineeId, &app::ExamSession::ExamineeName, &app::ExamSession::LocalAddress}) {
        session_.*field = s.*field;
    }
    // The name takes its time from the fixed clock, so the package name and the descriptor's time
    // agree.
    name_ = DiskPackageName(session_, SubmissionTimeText(clock_.Now()));
}

fs::path LiveFilesPackage::Pack(const fs::path& snapshot) {
    const fs::path package = workFolder_ / name_;
    try {
        console::PackEnvironment(context_, database_, session_.DirList, workFolder_ / "scratch", package,
                                 [&snapshot](const fs::path& destination) {
                                     // The export writes the answer database through this
                                     // callback, which copies the snapshot to the destination.
                                     fs::copy_file(snapshot, destination,
                                                   fs::copy_options::overwrite_existing);
                                 });
    } catch (const console::PackFailure& failure) {
        // Joined into a std::runtime_error so a caller catching std::exception gets both the user
        // text and the cause.
        throw std::runtime_error(failure.userText + ": " + failure.what());
    }
    return package;
}

}  // namespace vantrel::submit
