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

void ShowFileError(app::AppContext& context, const std::string& text, const std::exception& cause) {
    context.dialogs.Show(text + "\r\n" + cause.what(), FileErrorCaption, platform::DialogIcon::Error,
                         platform::DialogButtons::Ok);
}

bool SamePath(const fs::path& a, const fs::path& b) {
    std::error_code ignored;
    return fs::weakly_canonical(a, ignored) == fs::weakly_canonical(b, ignored);
}

// The live answer database and the files the database engine keeps beside it: never copied as files.
bool IsLiveDatabaseFile(const fs::path& entry, const fs::path& database) {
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

void CopyEnvironment(app::AppContext& context, const std::string& dirList, const fs::path& scratch,
                     std::vector<std::string>& unreadable) {
    const fs::path drive = context.session.ExamDrive;
    const fs::path database = context.sessionDb.File();
    std::error_code ignored;
    const bool databaseExists = !database.empty() && fs::is_regular_file(database, ignored);
    for (const std::string& item : SplitTerminatedList(dirList)) {
        const fs::path folder = drive / item;
        if (!fs::is_directory(folder, ignored)) {
            continue;
        }
        const fs::path target = scratch / item;
        CopyTreeForExport(
            folder, target, item,
            [&](const fs::path& entry) { return databaseExists && IsLiveDatabaseFile(entry, database); },
            unreadable);
        if (databaseExists && SamePath(database.parent_path(), folder)) {
            SnapshotAnswerDatabase(context, target / database.filename());
        }
    }
}

namespace {

fs::path PackagePath(const app::ExamSession& session, const fs::path& packageFile) {
    return packageFile.is_absolute() ? packageFile : fs::path(session.PaperStoreDir) / packageFile;
}

fs::path PartialPath(const fs::path& package) {
    return package.parent_path() / ("." + package.filename().string() + ".part");
}

}  // namespace

fs::path ScratchFolder(const app::ExamSession& session) {
    return fs::path(session.ExamDrive) / "tmpexamtmp";
}

ExportReport exportenv(app::AppContext& context, const std::string& dirList, const fs::path& packageFile) {
    const app::ExamSession& session = context.session;
    ExportReport report;
    report.package = PackagePath(session, packageFile);
    const fs::path scratch = ScratchFolder(session);

    try {
        RemoveScratch(scratch);
        fs::create_directories(scratch);
    } catch (const std::exception& error) {
        ShowFileError(context, "错误！请关闭所有打开的文件，再重试一次", error);
        return report;
    }

    try {
        CopyEnvironment(context, dirList, scratch, report.unreadableFiles);
        submit::creatcheckfile(context, scratch / app::ExamInfName, submit::CheckFileName, session.ExamName);
    } catch (const std::exception& error) {
        RemoveScratch(scratch);
        ShowFileError(context, "考试文件没有关闭", error);
        return report;
    }

    const fs::path partial = PartialPath(report.package);
    try {
        std::error_code error;
        fs::remove(partial, error);
        if (error) {
            throw ServiceError(SystemErrorText("Cannot delete", partial, error.value()));
        }
    } catch (const std::exception& error) {
        RemoveScratch(scratch);
        ShowFileError(context, "删除文件错误，请关闭所有打开的压缩文件", error);
        return report;
    }

    try {
        ZipFolders(partial, scratch, dirList, nullptr, &report.sameNameFiles);
        SyncToDisk(partial);
        fs::rename(partial, report.package);
        SyncToDisk(report.package);
        report.written = true;
    } catch (const std::exception& error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        RemoveScratch(scratch);
        ShowFileError(context, "提取结果错误，请关闭所有考试文件，再重试一次", error);
        return report;
    }

    RemoveScratch(scratch);
    return report;
}

}  // namespace vantrel::console
