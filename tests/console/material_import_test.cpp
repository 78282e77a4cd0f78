/*
 * Tests how the console restores an examinee's material files from the papers they answered.
 * ListMaterials reads the session's answer rows and lists the files that can be restored, one row
 * per file, without writing anything. The TFimportfile dialog shows those rows, asks for
 * confirmation and imports the selected ones. ImportMaterials extracts the entries from their
 * archives into the student folder. Restored files named in the mark list receive the session's
 * mark text, and their new write times are stored in the Tfiletime ledger.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "console/importfile.h"
#include "console/material_import.h"
#include "db/query.h"
#include "marks/file_time_ledger.h"
#include "marks/image_marks.h"
#include "prepare/bitmap.h"
#include "services/archive.h"
#include "services/file_services.h"
#include "support/answer_window_fixture.h"
#include "support/bitmap_mark_reader.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using console::MaterialRow;
using platform::DialogResult;

// The answer paper whose material archive starts with a folder entry and holds a marked bitmap.
prepare::PaperSource ImportPaperSource() {
    prepare::PaperSource source = AnswerPaperSource();
    // The second material archive gets a folder entry, two text files and a bitmap whose pixel
    // colours follow their coordinates.
    source.materials[1].members = {
        {"sub/", ""},
        {"sub/a.txt", "a"},
        {"b.txt", "b"},
        {"pic.bmp", prepare::MakeBitmap(40, 30, [](int x, int y) {
             return prepare::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9};
         })}};
    // The list ends each name with "|"; here it names only the bitmap, so the import must mark it.
    source.materials[1].markList = "pic.bmp|";
    return source;
}

class MaterialImport : public ::testing::Test {
  protected:
    MaterialImport() : f(ImportPaperSource()) {
        f.LogIn();
        f.session->HdMethod = "1";  // the rows of the examinee's paper
    }
    fs::path Student(const std::string& name) const { return fs::path(f.session->StudentDir) / name; }
    // True when the ledger holds the file's present write time: it counts as not saved by the examinee.
    bool LedgerHoldsPresentTime(const std::string& name) {
        // A file with no ledger row yields false, just like a row whose stored time differs from
        // the file's write time.
        db::Query ledger(f.sessionDb->adocon());
        ledger.Open("select * from Tfiletime where fname=?", {name});
        return !ledger.Eof() && marks::WriteTimeUnchanged(ledger.FieldByName("initime").AsVariant(),
                                                          FileWriteTime(Student(name)));
    }

    AnswerWindowFixture f;
};

TEST_F(MaterialImport, ListsEveryFileOfThePaperWithoutTouchingTheExamineeFolder) {
    // With notes.txt deleted beforehand, the check below shows that listing does not recreate it.
    fs::remove(Student("notes.txt"));
    std::vector<std::tuple<std::string, std::string, bool>> listed;
    // Only the caption, the entry name and whether the row comes from an archive are compared.
    // notes.txt has an empty archive path, while the other three come from the archive.
    for (const MaterialRow& row : console::ListMaterials(*f.context)) {
        listed.emplace_back(row.caption, row.entryName, row.archivePath.empty());
    }
    EXPECT_EQ(listed, (std::vector<std::tuple<std::string, std::string, bool>>{{"1", "notes.txt", true},
                                                                               {"3", "sub/a.txt", false},
                                                                               {"4", "b.txt", false},
                                                                               {"5", "pic.bmp", false}}))
        << "a folder entry is counted, not listed";
    EXPECT_FALSE(fs::exists(Student("notes.txt"))) << "listing writes nothing into the examinee folder";
    EXPECT_FALSE(fs::exists(fs::path(f.session->WorkDir) / "VTEXAMCTRLDB")) << "the paper bank is released";

    // With method "2" and no rows of type 2 left, no question qualifies, so the list is empty.
    f.session->HdMethod = "2";
    f.sessionDb->adocon()->Execute("update Tresults set Fitype=0 where Fitype=2");
    EXPECT_TRUE(console::ListMaterials(*f.context).empty()) << "a paper without operation questions";
    // An answer database from another workstation is not trusted with the statement's text.
    f.sessionDb->adocon()->Execute(
        "insert into Tresults (fiid, Q_no, Fitype, Done_s, Q_flag) values (99, '0) or (1=1', 2, '0', '0')");
    EXPECT_TRUE(console::ListMaterials(*f.context).empty()) << "a question number that is no number";
}

TEST_F(MaterialImport, ChosenFilesReplaceTheExamineesWithTheirMarksAndNewLedgerTimes) {
    WriteFile(Student("b.txt"), "the examinee's damaged copy");
    fs::remove(Student("notes.txt"));
    fs::remove(Student("pic.bmp"));
    console::TFimportfile dialog(*f.context, nullptr);
    ASSERT_EQ(dialog.ListView1->topLevelItemCount(), 4);
    // In listing order, rows 0, 2 and 3 are notes.txt, b.txt and pic.bmp; sub/a.txt is left out.
    for (int row : {0, 2, 3}) {
        dialog.ListView1->topLevelItem(row)->setSelected(true);
    }
    f.dialogs.Answer(DialogResult::Yes);
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);

    EXPECT_EQ(f.Messages().back(), "导入素材文件完成！");
    EXPECT_EQ(ReadFile(Student("b.txt")), "b");
    const std::string mark = marks::MarkText(*f.session);
    // The text file keeps its content "hello" and gains the appended mark line after a CRLF.
    EXPECT_EQ(ReadFile(Student("notes.txt")), "hello\r\n" + marks::AppendedMarkLine(mark))
        << "listed for marks";
    // The mark length is passed so the reader knows how many bytes of text to take from the
    // bitmap.
    const ReadBitmapMark bitmapMark = ReadBitmapMarkOf(ReadFile(Student("pic.bmp")), mark.size());
    EXPECT_EQ(bitmapMark.magic, "LSBLHL");
    EXPECT_EQ(bitmapMark.text, mark);
    // After import, both text files count as not saved by the examinee, since the ledger now holds
    // their new write times.
    for (const char* name : {"notes.txt", "b.txt"}) {
        EXPECT_TRUE(LedgerHoldsPresentTime(name)) << name;
    }
}

TEST_F(MaterialImport, NoAnswerChangesNothing) {
    WriteFile(Student("b.txt"), "kept");
    console::TFimportfile dialog(*f.context, nullptr);
    dialog.ListView1->topLevelItem(2)->setSelected(true);
    f.dialogs.Answer(DialogResult::No);
    // The click handler is called directly; answering No must leave the damaged copy as it was.
    dialog.BitBtn1Click();
    EXPECT_EQ(ReadFile(Student("b.txt")), "kept");
}

TEST_F(MaterialImport, AnArchiveWithAnEntryLeadingOutOfTheFolderIsNotTrusted) {
    const fs::path archive = fs::path(f.session->WorkDir) / "evil.zip";
    {
        ZipWriter writer(archive, "");
        writer.AddBytes("../outside.txt", "x");
        writer.AddBytes("fine.txt", "y");
        writer.Close();
    }
    // Both rows point into the same archive, so the unsafe entry makes the whole archive fail and
    // takes fine.txt down with it.
    const auto failures = console::ImportMaterials(
        *f.context,
        {{"1", "../outside.txt", "2", archive.string()}, {"2", "fine.txt", "2", archive.string()}});
    ASSERT_EQ(failures.size(), 2u);
    const std::string text = console::ImportFailureText(*f.session, failures[0]);
    // The failure text shows the entry's path with its "../" kept, followed by the import-failed
    // wording.
    EXPECT_NE(text.find("/../outside.txt ” 文件导入失败！"), std::string::npos) << text;
    EXPECT_NE(failures[1].cause.find("../outside.txt"), std::string::npos)
        << "the other entry names the entry that made the archive untrusted: " << failures[1].cause;
    EXPECT_FALSE(fs::exists(fs::path(f.session->StudentDir).parent_path() / "outside.txt"));
    EXPECT_FALSE(fs::exists(Student("fine.txt")));
}

// The mask list names files as assembly finds them: whole names, "\\" a separator, case ignored. A listed
// name that only ends with the imported one names another file.
TEST_F(MaterialImport, OnlyFilesTheMaskListNamesAsAWholeAreMarked) {
    const std::string picture = prepare::MakeBitmap(40, 30, [](int x, int y) {
        return prepare::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 3};
    });
    const fs::path archive = fs::path(f.session->WorkDir) / "logos.zip";
    {
        ZipWriter writer(archive, "");
        for (const char* name : {"logo.bmp", "pic/logo.bmp", "mylogo.bmp"}) {
            writer.AddBytes(name, picture);
        }
        writer.Close();
    }
    // In C++ source, "\\" is a single backslash. pic/logo.bmp matches the first item, with the
    // separator and case ignored, while neither item names logo.bmp as a whole.
    f.session->MaskFileList = "pic\\LOGO.bmp|mylogo.bmp|";
    const auto failures = console::ImportMaterials(
        *f.context, {{"1", "logo.bmp", "2", archive.string()}, {"2", "pic/logo.bmp", "2", archive.string()}});
    EXPECT_TRUE(failures.empty());
    // logo.bmp is copied byte for byte, with no mark added.
    EXPECT_EQ(ReadFile(Student("logo.bmp")), picture) << "no item of the list names it";
    const std::string mark = marks::MarkText(*f.session);
    EXPECT_EQ(ReadBitmapMarkOf(ReadFile(Student("pic/logo.bmp")), mark.size()).text, mark);
}

}  // namespace
}  // namespace vantrel::test
