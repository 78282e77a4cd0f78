/*
 * Tests submit::diskjiaojuan, which may copy the proven answer package to the disk drive and then
 * closes the application. DiskRig maps drive A: onto a folder where the test can mount a small
 * tmpfs, and supplies the package. It records dialogs, the warning program's words and the bar's
 * calls, and queued dialog answers play the examinee. FloppyFlag picks the path: 0 never copies, 1
 * copies only when a medium with room is present, and 2 insists and asks again.
 */
#include "submit/disk_submission.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/drives.h"
#include "platform/messenger.h"
#include "session/session_database.h"
#include "support/fake_clock.h"
#include "support/fake_dialogs.h"
#include "support/package_tools.h"
#include "support/submission_fakes.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using platform::DialogResult;

// A workstation with a proven package and a disk drive A: whose medium the test mounts (a small tmpfs).
struct DiskRig {
    DiskRig() : messenger(runtime.path()), warning(root.path()) {
        fs::create_directories(root / "a");
        package = root / "1001_单机_101_10．0．0．7_2026-12-12 12：00：00_disk.zip";
        std::mt19937 random(3);
        // 40 KiB of seeded pseudo-random bytes make a package larger than the 16k medium but
        // smaller than the 1m one.
        std::string bytes(40 * 1024, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        WriteFile(package, bytes);
        drives.Map('A', root / "a");
        session.FloppyDrive = "A:";
        // diskjiaojuan reports its status, position and closeapp through this bar.
        context.mainBar = &bar;
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const ShownDialog& shown : dialogs.shown()) {
            texts.push_back(shown.text);
        }
        return texts;
    }

    TempDir root;
    TempDir runtime;
    app::ExamSession session;
    app::SessionDatabase sessionDb;
    FakeDialogs dialogs;
    FakeClock clock;
    platform::Drives drives;
    platform::Messenger messenger;
    RecordingWarningProgram warning;
    RecordingBar bar;
    app::AppContext context{session, sessionDb, dialogs, clock, drives, messenger, root.path()};
    fs::path package;
};

const std::string kInsert = "交卷结果将保存到软盘。\r\n\r\n请插入软盘并确认！";
const std::string kAsk = "交卷结果将保存到软盘。\r\n\r\n确实要存软盘吗？";
const std::string kNoRoom = "软驱无效或磁盘空间不够！请检查。";
const std::string kProtected = "软盘可能写保护，请检查后重新保存。";

TEST(DiskSubmission, WithoutACopyTheFinalWordSaysWhetherTheNetworkTookIt) {
    for (const bool network : {true, false}) {
        DiskRig rig;
        rig.session.FloppyFlag = "0";
        // With flag 0 no dialog appears, and the last argument alone picks the final word, sent
        // with its @@@@@@ prefix.
        submit::diskjiaojuan(rig.context, rig.package, "", true, network);
        EXPECT_EQ(rig.warning.Shown(),
                  std::vector<std::string>{network ? "@@@@@@交卷完成！"
                                                   : "@@@@@@网络故障，交卷失败！请监考处理。"});
        EXPECT_TRUE(rig.dialogs.shown().empty());
        EXPECT_EQ(rig.bar.calls, std::vector<std::string>{"closeapp"});
    }
}

TEST(DiskSubmission, EachDiskFlagAndMediumTakesItsPath) {
    const struct {
        const char* name;
        const char* flag;
        const char* mount;  // "" no medium, else "size=<size>" and ",ro" for a write-protected medium
        std::vector<DialogResult> answers;
        std::vector<std::string> dialogs;
        bool copied;
        bool doneWord;  // the examinee is told "交卷完成！"
    } cases[] = {
        {"copy if room, no medium", "1", "", {}, {}, false, true},
        {"copy if room, too small", "1", "size=16k", {}, {}, false, true},
        {"copy if room, room", "1", "size=1m", {}, {kInsert}, true, true},
        {"required, room", "2", "size=1m", {}, {kInsert}, true, true},
        {"required, no medium",
         "2",
         "",
         {DialogResult::Ok, DialogResult::Ok, DialogResult::Ok, DialogResult::Ok, DialogResult::Yes},
         {kInsert, kNoRoom, kInsert, kNoRoom, kAsk, kNoRoom, "软盘保存失败！系统退出。"},
         false,
         false},
        {"required, write-protected",
         "2",
         "size=1m,ro",
         {DialogResult::Ok, DialogResult::Ok, DialogResult::Ok, DialogResult::Ok, DialogResult::Yes},
         {kInsert, kProtected, kInsert, kProtected, kAsk, "存盘失败！系统退出。"},
         false,
         false},
        {"required, write-protected, then no",
         "2",
         "size=1m,ro",
         {DialogResult::Ok, DialogResult::Ok, DialogResult::Ok, DialogResult::Ok, DialogResult::No},
         {kInsert, kProtected, kInsert, kProtected, kAsk},
         false,
         false},
    };
    std::string needRoot;  // cases left out: each ends alone, the others still run
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskRig rig;
        rig.session.FloppyFlag = c.flag;
        std::unique_ptr<TinyFileSystem> medium;
        if (*c.mount != '\0') {
            const std::string options = c.mount;
            const bool readOnly = options.find(",ro") != std::string::npos;
            // Worked example: in size=1m,ro the comma is at 7, so substr(5, 2) gives 1m. In
            // size=16k find returns npos and the length runs to the end, giving 16k.
            medium =
                std::make_unique<TinyFileSystem>(rig.root / "a", options.substr(5, options.find(',') - 5));
            // Without the mount, drive A: would be a plain writable folder, so the case could not
            // show what it means to show.
            if (!medium->mounted()) {
                needRoot += std::string(needRoot.empty() ? "" : "; ") + c.name;
                continue;
            }
            if (readOnly) {
                // Remounting read-only once the tmpfs is up gives the protected cases a
                // write-protected medium.
                ASSERT_EQ(std::system(("mount -o remount,ro " + Quoted((rig.root / "a").string())).c_str()),
                          0);
            }
        }
        for (const DialogResult answer : c.answers) {
            rig.dialogs.Answer(answer);
        }

        // The network result is true in every case, so only the disk path decides what is shown.
        submit::diskjiaojuan(rig.context, rig.package, "", true, true);

        // Under flag 2, two failed insert rounds lead to the kAsk question. After Yes, the
        // no-medium case tries once more before its closing text, while the protected case goes
        // straight to its own. After No nothing follows.
        EXPECT_EQ(rig.Texts(), c.dialogs);
        // Every queued answer must be used up, so a missing or extra dialog round fails here as
        // well.
        EXPECT_EQ(rig.dialogs.unusedAnswers(), 0u);
        const fs::path copy = rig.root / "a" / rig.package.filename();
        EXPECT_EQ(fs::exists(copy), c.copied);
        if (c.copied) {
            EXPECT_EQ(ReadFile(copy), ReadFile(rig.package));
            EXPECT_EQ(ListTree(rig.root / "a").size(), 1u) << "no temporary copy stays on the disk";
            EXPECT_EQ(rig.bar.status, "软盘交卷成功......");
            EXPECT_EQ(rig.bar.position, 100);
        }
        if (c.doneWord) {
            EXPECT_EQ(rig.warning.Shown(), std::vector<std::string>{"交卷完成！"});
        }
        // Each path, whether it copied or not, ends with exactly one closeapp.
        EXPECT_EQ(rig.bar.Count("closeapp"), 1);
    }
    if (!needRoot.empty()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root; left out: " << needRoot;
    }
}

}  // namespace
}  // namespace vantrel::test
