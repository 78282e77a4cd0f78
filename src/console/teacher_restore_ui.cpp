// The console's restore from the room's live copy ("从备份恢复"): on a spare workstation, the answers and
// files the companion copied off a workstation that died take the place of this workstation's
// environment, after the checks of an import.

#include <QApplication>
#include <QDateTime>
#include <exception>
#include <map>
#include <system_error>

#include "console/room_backup.h"
#include "console/teacher.h"
#include "services/file_io.h"
#include "transfer/live_copy_restore.h"

namespace vantrel::console {
namespace {

namespace fs = std::filesystem;
using platform::DialogIcon;

std::string BackupLine(const RoomBackup& backup) {
    const QString when =
        QDateTime::fromSecsSinceEpoch(backup.time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return backup.ticket + "（备份于 " + when.toStdString() + "）";
}

}  // namespace

void Tteacher_form::BitBtn15Click() {
    const app::ExamSession& s = context_.session;
    if (!Ask("本操作将会删除本机的当前考试环境！\r\n真的要从考场备份恢复吗？", "系统提示")) {
        return;
    }
    std::vector<RoomBackup> backups;
    try {
        backups = ListRoomBackups();
    } catch (const std::exception& error) {
        Message(std::string("无法取得考场备份！\r\n") + error.what(), "系统提示", DialogIcon::Error);
        return;
    }
    if (backups.empty()) {
        Message("考场没有考生的备份！", "系统提示", DialogIcon::Information);
        return;
    }
    std::vector<std::string> lines;
    std::map<std::string, std::string> ticketOfLine;
    for (const RoomBackup& backup : backups) {
        lines.push_back(BackupLine(backup));
        ticketOfLine[lines.back()] = backup.ticket;
    }
    BackupChoice.clear();
    ChooseBackup(lines);
    const auto chosen = ticketOfLine.find(BackupChoice);
    if (chosen == ticketOfLine.end()) {
        return;
    }
    const std::string ticket = chosen->second;
    Message("请关闭所有打开的考试文件，否则可能导致操作失败！", "系统提示", DialogIcon::Warning);

    // The copy comes as open files: it is copied onto the exam drive (the room's folder is not readable
    // here) and then unpacked and checked like a package before anything of the workstation changes.
    const fs::path fetched = fs::path(s.ExamDrive) / "tmpexamlive";
    std::error_code ignored;
    fs::remove_all(fetched, ignored);
    fs::path package;
    fs::path answers;
    try {
        fs::create_directories(fetched);
        for (RoomBackupFile& file : FetchRoomBackup(ticket)) {
            const bool isAnswers = file.name == "answers.db";
            fs::path& local = isAnswers ? answers : package;
            if (!local.empty()) {
                continue;
            }
            local = fetched / (isAnswers ? "answers.db" : "environment.zip");
            CopyDescriptorInto(file.file.get(), local);
        }
    } catch (const std::exception& error) {
        fs::remove_all(fetched, ignored);
        QApplication::beep();
        Message(std::string("取回考场备份失败，本机考试环境未改变！\r\n") + error.what(), "数据错误",
                DialogIcon::Error);
        return;
    }
    // The room's answers are never older than the package's database (the client packs the files with a
    // copy of the answers the room had proven already): they take its place.
    const EnvironmentCheck check =
        package.empty() ? EnvironmentCheck::Invalid : UnpackLiveCopy(s, package, answers, ticket);
    fs::remove_all(fetched, ignored);
    InstallUnpacked(check, "restore", {"live copy", ticket}, "从备份恢复成功！");
}

}  // namespace vantrel::console
