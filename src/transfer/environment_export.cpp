/*
 * Packs the exam environment into a zip. The listed folders under the exam drive are copied into a
 * scratch folder, leaving out the live answer database and its engine side files and adding a
 * snapshot made through a database connection instead. A descriptor is written, the scratch folder
 * is zipped to a hidden partial file, and that file is synced, renamed to the package name and
 * synced again. PackEnvironment does the work and wraps each failing step in PackFailure, which
 * carries user text and the report so far; later steps remove the scratch folder before raising.
 * exportenv resolves the package path, supplies the snapshot callback and turns a PackFailure into
 * an error dialog.
 */
#include "transfer/environment_export.h"

#include <cstdio>
#include <exception>
#include <system_error>

#include "db/connection.h"
#include "platform/dialogs.h"
#include "services/archive.h"
#include "services/file_io.h"
#include "services/service_error.h"
#include "services/string_utils.h"
#include "transfer/check_file.h"
#include "transfer/export_copy.h"

namespace vantrel::console {

namespace fs = std::filesystem;

namespace {

constexpr const char* FileErrorCaption = "文件错误";

// Shows the user text with the underlying exception message on a second line, as an error dialog
// with one OK button.
void ShowFileError(app::AppContext& context, const std::string& text, const std::exception& cause) {
    context.dialogs.Show(text + "\r\n" + cause.what(), FileErrorCaption, platform::DialogIcon::Error,
                         platform::DialogButtons::Ok);
}

// Both paths go through weakly_canonical so that different spellings of one folder compare equal;
// conversion errors are ignored.
bool SamePath(const fs::path& a, const fs::path& b) {
    std::error_code ignored;
    return fs::weakly_canonical(a, ignored) == fs::weakly_canonical(b, ignored);
}

// The live answer database and the files the database engine keeps beside it: never copied as files.
bool IsLiveDatabaseFile(const fs::path& entry, const fs::path& database) {
    // The cheap folder-name comparison runs first; only a candidate whose name matches is
    // canonicalised. For a database inf/answer.db, inf/answer.db-wal is skipped while
    // inf/answer.dbx is copied.
    if (database.empty() || entry.parent_path().filename() != database.parent_path().filename()) {
        return false;
    }
    const std::string base = database.filename().string();
    const std::string name = entry.filename().string();
    if (name != base && name != base + "-wal" && name != base + "-shm" && name != base + "-journal") {
        return false;
    }
    return SamePath(entry.parent_path(), database.parent_path());
}

// A self-contained copy of the answer database taken through the database itself: the main bar's
// connection when it is open, a connection of its own otherwise (the console may have closed it).
void SnapshotAnswerDatabase(app::AppContext& context, const fs::path& destination) {
    // The open connection is reused; otherwise a connection is opened on the database file with
    // session.EnvZ just for this snapshot.
    if (context.sessionDb.IsOpen()) {
        context.sessionDb.adocon()->SnapshotTo(destination);
        return;
    }
    db::Connection::Open(context.sessionDb.File(), context.session.EnvZ)->SnapshotTo(destination);
}

void RemoveScratch(const fs::path& scratch) {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

}  // namespace

void CopyEnvironmentWith(const fs::path& examDrive, const fs::path& database, const std::string& dirList,
                         const fs::path& scratch, const DatabaseCopy& copyDatabase,
                         std::vector<std::string>& unreadable) {
    std::error_code ignored;
    // Checked once per call: when the database file is missing, nothing is skipped and
    // copyDatabase is never called.
    const bool databaseExists = !database.empty() && fs::is_regular_file(database, ignored);
    for (const std::string& item : SplitTerminatedList(dirList)) {
        const fs::path folder = examDrive / item;
        if (!fs::is_directory(folder, ignored)) {
            continue;
        }
        const fs::path target = scratch / item;
        CopyTreeForExport(
            folder, target, item,
            [&](const fs::path& entry) { return databaseExists && IsLiveDatabaseFile(entry, database); },
            unreadable);
        // The snapshot goes only into the copy of the listed folder that is the database's own
        // folder, under the database's file name.
        if (databaseExists && SamePath(database.parent_path(), folder)) {
            copyDatabase(target / database.filename());
        }
    }
}

void CopyEnvironment(app::AppContext& context, const std::string& dirList, const fs::path& scratch,
                     std::vector<std::string>& unreadable) {
    CopyEnvironmentWith(
        context.session.ExamDrive, context.sessionDb.File(), dirList, scratch,
        [&context](const fs::path& destination) { SnapshotAnswerDatabase(context, destination); },
        unreadable);
}

namespace {

fs::path PackagePath(const app::ExamSession& session, const fs::path& packageFile) {
    // A relative name such as pack.zip becomes PaperStoreDir/pack.zip; an absolute path is used as
    // given.
    return packageFile.is_absolute() ? packageFile : fs::path(session.PaperStoreDir) / packageFile;
}

fs::path PartialPath(const fs::path& package) {
    // For /store/pack.zip this gives /store/.pack.zip.part, in the same folder, so the final
    // rename stays on one file system.
    return package.parent_path() / ("." + package.filename().string() + ".part");
}

}  // namespace

fs::path ScratchFolder(const app::ExamSession& session) {
    return fs::path(session.ExamDrive) / "tmpexamtmp";
}

ExportReport PackEnvironment(app::AppContext& context, const fs::path& database, const std::string& dirList,
                             const fs::path& scratch, const fs::path& package,
                             const DatabaseCopy& copyDatabase) {
    ExportReport report;
    report.package = package;
    try {
        // Leftovers of an earlier run are removed so the copy starts from an empty folder.
        RemoveScratch(scratch);
        fs::create_directories(scratch);
    } catch (const std::exception& error) {
        throw PackFailure("错误！请关闭所有打开的文件，再重试一次", error, report);
    }

    try {
        CopyEnvironmentWith(context.session.ExamDrive, database, dirList, scratch, copyDatabase,
                            report.unreadableFiles);
        submit::creatcheckfile(context, scratch / app::ExamInfName, submit::CheckFileName,
                               context.session.ExamName);
    } catch (const std::exception& error) {
        RemoveScratch(scratch);
        throw PackFailure("考试文件没有关闭", error, report);
    }

    const fs::path partial = PartialPath(report.package);
    try {
        std::error_code error;
        // A missing partial file is not an error; only a failure to delete an existing one stops
        // the export.
        fs::remove(partial, error);
        if (error) {
            throw ServiceError(SystemErrorText("Cannot delete", partial, error.value()));
        }
    } catch (const std::exception& error) {
        RemoveScratch(scratch);
        throw PackFailure("删除文件错误，请关闭所有打开的压缩文件", error, report);
    }

    try {
        ZipFolders(partial, scratch, dirList, nullptr, &report.sameNameFiles);
        // The partial file is synced before it takes the final name, and the package again after
        // the rename.
        SyncToDisk(partial);
        fs::rename(partial, report.package);
        SyncToDisk(report.package);
        // Set only after the rename succeeds; every earlier failure leaves written false in the
        // report.
        report.written = true;
    } catch (const std::exception& error) {
        std::error_code ignored;
        // The partial archive is deleted on failure; an older package under the final name is not
        // touched by this step.
        fs::remove(partial, ignored);
        RemoveScratch(scratch);
        throw PackFailure("提取结果错误，请关闭所有考试文件，再重试一次", error, report);
    }

    RemoveScratch(scratch);
    return report;
}

// Only PackFailure is caught here; it becomes an error dialog, and the report found up to the
// failure is returned.
ExportReport exportenv(app::AppContext& context, const std::string& dirList, const fs::path& packageFile) {
    const fs::path package = PackagePath(context.session, packageFile);
    try {
        return PackEnvironment(
            context, context.sessionDb.File(), dirList, ScratchFolder(context.session), package,
            [&context](const fs::path& destination) { SnapshotAnswerDatabase(context, destination); });
    } catch (const PackFailure& failure) {
        ShowFileError(context, failure.userText, failure);
        return failure.report;
    }
}

}  // namespace vantrel::console
