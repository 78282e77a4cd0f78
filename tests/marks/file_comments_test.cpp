/*
 * Tests the property marks: strtoNonvisible writes each digit of a text as blanks and
 * NonvisibleToStr reads them back. addfileComments stores the encoded ticket number in the
 * Comments property of the listed documents of a folder, and GetFinfo reads it back decoded.
 */
#include "marks/file_comments.h"

#include <gtest/gtest.h>

#include "platform/document_properties.h"
#include "support/office_documents.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

const std::string B = "\u3000";  // the full-width blank that ends every digit

TEST(PropertyMarks, DigitsBecomeRunsOfBlanksAndComeBack) {
    struct Case {
        const char* text;
        std::string encoded;
        const char* decoded;
    };
    // Digit d becomes d + 1 ASCII blanks followed by one full-width blank, and every other
    // character is dropped. In "102", 1 gives two blanks, 0 one and 2 three, while "A1b-0" keeps
    // only "10".
    const Case cases[] = {
        {"102", "  " + B + " " + B + "   " + B, "102"},
        {" 9 ", "          " + B, "9"},
        {"A1b-0", "  " + B + " " + B, "10"},
        {"ABC", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marks::strtoNonvisible(c.text), c.encoded) << c.text;
        EXPECT_EQ(marks::NonvisibleToStr(c.encoded), c.decoded) << c.text;
    }
    EXPECT_EQ(marks::NonvisibleToStr(marks::strtoNonvisible("20231234567890")), "20231234567890");
}

TEST(PropertyMarks, DecodingCountsRunsEndedByAnyOtherByte) {
    // Decoding counts the ASCII blanks before each other byte and appends that count minus one in
    // decimal. A byte with no blanks before it adds nothing, so in the last case only the final
    // single blank gives "0".
    const std::pair<std::string, const char*> cases[] = {
        {"  " + B + "   ", "1"},     // a run at the very end is dropped
        {"x  y", "1"},               // any byte ends a run
        {"            " + B, "11"},  // twelve blanks: the number 11
        {B + B + " " + B, "0"},      // full-width blanks alone give nothing
    };
    for (const auto& [text, digits] : cases) {
        EXPECT_EQ(marks::NonvisibleToStr(text), digits) << text;
    }
}

// The listed documents get the ticket number; everything else listed, missing or outside the folder is
// left alone without an error.
TEST(PropertyMarks, ListedDocumentsOfTheFolderCarryTheTicketNumber) {
    TempDir dir;
    const fs::path folder = dir / "考生文件夹";
    WriteCompoundDocument(folder / "Report.DOC", 936);
    WriteWordPackage(folder / "sub/letter.docx", false);
    WriteTextDocument(folder / "essay.odt", true);
    WriteFile(folder / "notes.txt", "plain\r\n");
    WriteWordPackage(folder / "locked.docx", true);
    // With owner write removed the package cannot be rewritten, so its bytes must stay as they
    // were.
    fs::permissions(folder / "locked.docx", fs::perms::owner_write, fs::perm_options::remove);
    WriteWordPackage(dir / "outside.docx", true);
    const std::string untouchedLocked = ReadFile(folder / "locked.docx");
    const std::string untouchedOutside = ReadFile(dir / "outside.docx");

    app::ExamSession session;
    session.ExamineeId = " 1020 ";
    platform::OfficeDocumentProperties properties;
    // Names are split at "|" and matched without regard to case, a backslash names a subfolder,
    // and the last name has no closing bar; the ticket number is trimmed before it is stored.
    marks::addfileComments(properties, session,
                           "report.doc|sub\\letter.docx|essay.odt|notes.txt|missing.doc|locked.docx|"
                           "../outside.docx|after-last-bar.doc",
                           folder.string());

    for (const char* name : {"Report.DOC", "sub/letter.docx", "essay.odt"}) {
        EXPECT_EQ(marks::GetFinfo(properties, folder / name), "1020") << name;
        EXPECT_EQ(properties.ReadComments(folder / name), marks::strtoNonvisible("1020")) << name;
    }
    EXPECT_EQ(ReadFile(folder / "notes.txt"), "plain\r\n");
    EXPECT_EQ(ReadFile(folder / "locked.docx"), untouchedLocked);
    EXPECT_EQ(ReadFile(dir / "outside.docx"), untouchedOutside);
    EXPECT_THROW(marks::GetFinfo(properties, folder / "notes.txt"), std::runtime_error);
}

}  // namespace
}  // namespace vantrel::test
