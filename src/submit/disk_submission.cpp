/*
 * Writes the proved answer package onto the medium mounted at the disk drive as the last step of a
 * submission, and tells the examinee the outcome. diskjiaojuan picks its path by FloppyFlag. It
 * compares the package size plus a 100-byte margin with the free space that FreeSpaceOfDisk
 * reports, then loops through prompts and copy attempts. Every path ends with closeapp, except a
 * successful copy when closeAfterCopy is false.
 */
#include "submit/disk_submission.h"

#include <sys/statvfs.h>

#include <optional>
#include <system_error>

#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/mount_point.h"
#include "services/file_io.h"
#include "submit/file_steps.h"
#include "submit/final_word.h"

namespace vantrel::submit {

namespace fs = std::filesystem;

namespace {

constexpr const char* Caption = "系统提示";
// Bytes asked of the disk beyond the package size.
constexpr std::uint64_t SizeMargin = 100;

// The folder of the disk drive when a medium is mounted there.
std::optional<fs::path> DiskRoot(const app::AppContext& context) {
    const std::optional<fs::path> folder = context.drives.FolderOf(context.session.FloppyDrive);
    // A folder with no medium mounted counts as no disk, so its free space reads as 0 and never
    // passes a size check.
    if (!folder || !platform::IsMountPoint(*folder)) {
        return std::nullopt;
    }
    return folder;
}

std::uint64_t FreeSpaceOfDisk(const app::AppContext& context) {
    const std::optional<fs::path> root = DiskRoot(context);
    return root ? FreeSpaceOf(*root) : 0;
}

// Copies the package onto the disk under a temporary name, flushes it and renames it, so that a disk
// pulled out or full halfway never holds a partial package under the package's name.
bool CopyToDisk(const app::AppContext& context, const fs::path& package) {
    const std::optional<fs::path> root = DiskRoot(context);
    if (!root) {
        return false;
    }
    return CopyReplacing(package, *root / package.filename());
}

void Say(app::AppContext& context, const char* text, platform::DialogIcon icon) {
    context.dialogs.Show(text, Caption, icon, platform::DialogButtons::Ok);
}

std::string WithMessage(const std::string& message, const std::string& text) {
    return message.empty() ? text : message + "\r\n" + text;
}

}  // namespace

std::uint64_t FreeSpaceOf(const fs::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        return 0;
    }
    // f_bavail counts the blocks available to unprivileged users, in units of f_frsize.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

void diskjiaojuan(app::AppContext& context, const fs::path& package, const std::string& message,
                  bool closeAfterCopy, bool networkSucceeded) {
    app::MainBarHost& bar = BarOf(context);
    const std::string& flag = context.session.FloppyFlag;
    if (flag == "0") {
        // With no disk step, the final word reports the network result instead of the done text.
        ShowFinalWord(context, message + "\r\n" + (networkSucceeded ? SubmissionDoneText : NetworkFaultText));
        bar.closeapp();
        return;
    }
    std::error_code error;
    const std::uint64_t size = fs::file_size(package, error);
    // If the size cannot be read, only the margin is required (100 bytes); a 5000-byte package
    // needs 5100.
    const std::uint64_t needed = (error ? 0 : size) + SizeMargin;
    // With flag "1", a missing or too small disk skips the copy without a prompt.
    if (flag == "1" && FreeSpaceOfDisk(context) < needed) {
        ShowFinalWord(context, WithMessage(message, SubmissionDoneText));
        bar.closeapp();
        return;
    }

    // attemptsLeft counts 2, 1, 0, -1. The first two rounds just ask for the disk, and the third
    // asks yes or no, where No ends the client. A third failure ends the client with an error.
    // Space failures and copy failures draw on the same count.
    int attemptsLeft = 2;
    for (;;) {
        if (attemptsLeft > 0) {
            Say(context, "交卷结果将保存到软盘。\r\n\r\n请插入软盘并确认！",
                platform::DialogIcon::Information);
        } else if (context.dialogs.Show("交卷结果将保存到软盘。\r\n\r\n确实要存软盘吗？", Caption,
                                        platform::DialogIcon::Question,
                                        platform::DialogButtons::YesNo) != platform::DialogResult::Yes) {
            bar.closeapp();
            return;
        }
        if (FreeSpaceOfDisk(context) < needed) {
            Say(context, "软驱无效或磁盘空间不够！请检查。", platform::DialogIcon::Error);
            if (--attemptsLeft < 0) {
                Say(context, "软盘保存失败！系统退出。", platform::DialogIcon::Error);
                bar.closeapp();
                return;
            }
            continue;
        }
        if (CopyToDisk(context, package)) {
            app::SubmissionProgress& progress = bar.ProgressWindow();
            progress.SetStatus("软盘交卷成功......");
            progress.SetPosition(100);
            // Lets the bar show the full progress before the final word appears.
            bar.ProcessPendingEvents();
            ShowFinalWord(context, WithMessage(message, SubmissionDoneText));
            if (closeAfterCopy) {
                bar.closeapp();
            }
            return;
        }
        if (--attemptsLeft < 0) {
            Say(context, "存盘失败！系统退出。", platform::DialogIcon::Error);
            bar.closeapp();
            return;
        }
        // After a failed copy, the loop prompts again from the top.
        Say(context, "软盘可能写保护，请检查后重新保存。", platform::DialogIcon::Error);
    }
}

}  // namespace vantrel::submit
