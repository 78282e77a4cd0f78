/*
 * Checks two lookups that read the exam setup. ReadDriveSettings takes the writable drive letter
 * and the floppy settings from path.ini in the program folder and resolves the letter through a
 * Drives map of letters to folders. It falls back to C:, flag 0 and A: whenever the file, the
 * section or the drive is unusable. LookUpPaperFileList finds the paper file list whose stored
 * password matches the typed one, after ex_paper has run over a prepared paper package.
 */
#include <gtest/gtest.h>

#include "app/drive_settings.h"
#include "paper/paper_bank.h"
#include "paper/paper_file_list.h"
#include "platform/drives.h"
#include "support/exam_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

TEST(DriveSettings, PathIniDefaultsUpperCasingAndFallback) {
    TempDir root;
    fs::create_directories(root / "c");
    fs::create_directories(root / "d");
    platform::Drives drives;
    drives.Map('C', root / "c");
    drives.Map('D', root / "d");
    // E is mapped to a folder that is never created, so it stands for a drive that is absent.
    drives.Map('E', root / "not-there");

    struct Case {
        const char* pathIni;  // nullptr: no file
        const char* letter;
        const char* folder;
        const char* floppyFlag;
        const char* floppyDrive;
    };
    // Each row gives the path.ini text and the expected letter, drive folder, floppy flag and
    // floppy drive. The second row shows lower-case letters coming back upper-cased (d: to D:, b:
    // to B:), and the last row shows that the key is ignored under any other section.
    const Case cases[] = {
        {nullptr, "C:", "c", "0", "A:"},
        {"[可写磁盘盘符]\nflopy=1\n磁盘盘符=d:\nsoftdisk=b:\n", "D:", "d", "1", "B:"},
        {"[可写磁盘盘符]\n磁盘盘符=E:\n", "C:", "c", "0", "A:"},  // a drive that is not there
        {"[可写磁盘盘符]\n磁盘盘符=Z:\n", "C:", "c", "0", "A:"},  // a letter no folder stands for
        {"[其他]\n磁盘盘符=D:\n", "C:", "c", "0", "A:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pathIni ? c.pathIni : "(no path.ini)");
        // A fresh program folder per case keeps one case's path.ini out of the next.
        TempDir program;
        if (c.pathIni) {
            WriteFile(program / "path.ini", c.pathIni);
        }
        app::ExamSession session;
        app::ReadDriveSettings(session, program.path(), drives);
        EXPECT_EQ(session.ExamDriveLetter, c.letter);
        EXPECT_EQ(session.ExamDrive, (root / c.folder).string());
        EXPECT_EQ(session.FloppyFlag, c.floppyFlag);
        EXPECT_EQ(session.FloppyDrive, c.floppyDrive);
    }
}

TEST(PaperFileListLookup, StoredPasswordTrimmedAndCaseIgnoredTypedOneNot) {
    // Runs once with an unencrypted and once with an encrypted paper package; the lookup must
    // behave the same for both.
    for (int encrypt : {0, 1}) {
        prepare::PaperSource source = SmallPaperSource(encrypt);
        source.papers[0].password = "Pw1 ";
        source.papers[0].fileList = "first.doc|";
        source.papers[1].password = "pw1";  // the same password again: the first row wins
        source.papers[1].fileList = "second.doc|";
        PreparedExam exam;
        PrepareExam(exam, source);

        app::ExamSession session;
        session.PaperStoreDir = exam.files.paperPackage.parent_path().string();
        session.WorkDir = (exam.root / "source").string();
        session.EnvZ = "ktrvbmwq";
        session.EncryptFlag = encrypt;
        fs::create_directories(session.WorkDir);
        // ex_paper runs over the prepared package before any lookup is tried.
        app::ex_paper(session);

        struct Case {
            const char* typed;
            const char* list;
        };
        // "PW1" and "pW1" match the stored "Pw1 " once it is trimmed and case is ignored. " PW1"
        // and "PW1 " fail because the typed text is not trimmed, and "PW2" matches no row.
        for (const Case& c : {Case{"PW1", "first.doc|"}, Case{"pW1", "first.doc|"}, Case{" PW1", ""},
                              Case{"PW1 ", ""}, Case{"PW2", ""}}) {
            SCOPED_TRACE(std::string("encrypt ") + std::to_string(encrypt) + ", typed \"" + c.typed + "\"");
            session.PaperPwd = c.typed;
            // Cleared before each lookup, so a miss shows as an empty list rather than the
            // previous case's result.
            session.PaperFileList.clear();
            app::LookUpPaperFileList(session);
            EXPECT_EQ(session.PaperFileList, c.list);
        }
    }
}

}  // namespace
}  // namespace vantrel::test
