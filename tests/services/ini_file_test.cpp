/*
 * Checks the profile-file reader and writer, using text parsed from memory or files loaded from a
 * temporary folder, and then querying sections, keys and typed values. The reading tests pin down
 * case-insensitive names, trimming, quote removal, duplicate keys and integer parsing. The writing
 * tests check that edits keep the order of existing entries, that ToText output parses back to the
 * same text, and that entries which would break the line structure are refused. They also check
 * that Save replaces the whole file without leaving other files behind.
 */
#include "services/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/service_error.h"
#include "services/text_encoding.h"
#include "support/temp_dir.h"

namespace vantrel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Each line exercises one reading rule. CRLF and LF endings are mixed in one text, and the later
// [EXAMENV] header reopens a section under a different case.
constexpr const char* ExamConfig =
    "; prepared configuration\r\n"
    "stray=before any section\r\n"
    "[ExamEnv]\r\n"
    "  Y = invigilator  \r\n"
    "z=\"  spaced  \"\r\n"
    "quoted='single'\r\n"
    "mixed=\"open'\r\n"
    "examtime=90\r\n"
    "examtime=45\r\n"
    "hex=0x1F\n"
    "dollar=$1f\n"
    "negative=-12\n"
    "plus=+7\n"
    "trailing=12abc\n"
    "word=yes\n"
    "empty=\n"
    "huge=99999999999\n"
    "allbits=$FFFFFFFF\n"
    "novalue\n"
    ";encrypt=1\n"
    "[other]\n"
    "y=other section\n"
    "[EXAMENV]\n"
    "late=merged\n";

TEST(IniFileRead, FollowsTheProfileFileRules) {
    const IniFile ini = IniFile::Parse(ExamConfig);
    struct StringCase {
        const char* section;
        const char* key;
        const char* expected;
    };
    const StringCase strings[] = {
        {"examenv", "y", "invigilator"},  // names ignore case, blanks are trimmed
        {" EXAMENV ", " Y ", "invigilator"},
        {"examenv", "z", "  spaced  "},  // quotes removed, inner blanks kept
        {"examenv", "quoted", "single"},
        {"examenv", "mixed", "\"open'"},  // quotes that do not match stay
        {"examenv", "examtime", "90"},    // the first of duplicate keys wins
        {"examenv", "empty", ""},
        {"examenv", "novalue", "def"},  // a line without "=" is no key
        {"examenv", "encrypt", "def"},  // comment
        {"examenv", "stray", "def"},    // lines before the first section belong to none
        {"examenv", "late", "merged"},  // a repeated section header continues the section
        {"other", "y", "other section"},
        {"missing", "y", "def"},
    };
    for (const StringCase& c : strings) {
        EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.expected) << c.section << "/" << c.key;
    }

    struct IntegerCase {
        const char* key;
        int expected;
    };
    // Worked values: 0x1F and $1f both give 31. The values 12abc, yes, the empty value and
    // 99999999999 (beyond int) are not whole integers, so they fall back to the default -1.
    const IntegerCase integers[] = {
        {"examtime", 90}, {"hex", 31},   {"dollar", 31}, {"negative", -12}, {"plus", 7},     {"trailing", -1},
        {"word", -1},     {"empty", -1}, {"huge", -1},   {"allbits", -1},   {"missing", -1}, {"y", -1},
    };
    for (const IntegerCase& c : integers) {
        EXPECT_EQ(ini.ReadInteger("examenv", c.key, -1), c.expected) << c.key;
    }
    // $FFFFFFFF is taken as all 32 bits set, so it reads -1 whatever the default.
    EXPECT_EQ(ini.ReadInteger("examenv", "allbits", 5), -1);
    // Here the default comes back: 12abc is refused rather than read as 12, so its -1 above was
    // only the default.
    EXPECT_EQ(ini.ReadInteger("examenv", "trailing", 5), 5);

    // A nonzero integer such as hex's 31 reads true. yes is not taken as true, and a missing key
    // gives the default.
    EXPECT_TRUE(ini.ReadBool("examenv", "hex", false));
    EXPECT_FALSE(ini.ReadBool("examenv", "word", false));
    EXPECT_TRUE(ini.ReadBool("examenv", "missing", true));

    EXPECT_TRUE(ini.HasSection("EXAMenv"));
    EXPECT_TRUE(ini.HasKey("examenv", "HEX"));
    // novalue has no =, so it was never stored as a key.
    EXPECT_FALSE(ini.HasKey("examenv", "novalue"));
    // Sections keeps the spelling of the first header, and the reopened [EXAMENV] adds no second
    // entry.
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"ExamEnv", "other"}));
    EXPECT_EQ(ini.Keys("other"), std::vector<std::string>{"y"});
}

TEST(IniFileRead, ReadsGbkAndUtf8FilesAlike) {
    TempDir dir;
    const std::string text =
        "[可写磁盘盘符]\r\n"
        "磁盘盘符=d:\r\n"
        "Flopy=1\r\n";
    WriteFile(dir / "gbk.ini", GbkFromUtf8(text));
    // The same text behind a UTF-8 byte-order mark, so the mark must be skipped before the first
    // section header.
    WriteFile(dir / "bom.ini", "\xEF\xBB\xBF" + text);
    WriteFile(dir / "plain.ini", text);
    // All three files must give identical sections and values. FLOPY also checks that key case is
    // ignored on decoded text.
    for (const char* name : {"gbk.ini", "bom.ini", "plain.ini"}) {
        const IniFile ini = IniFile::Load(dir / name);
        EXPECT_EQ(ini.ReadString("可写磁盘盘符", "磁盘盘符", "C:"), "d:") << name;
        EXPECT_EQ(ini.ReadString("可写磁盘盘符", "FLOPY", "0"), "1") << name;
        EXPECT_EQ(ini.Sections(), std::vector<std::string>{"可写磁盘盘符"}) << name;
    }
    // A file that is neither UTF-8 nor GBK is refused with its name, not read as garbage.
    WriteFile(dir / "broken.ini", "[a]\nk=\xFF\xFF\n");
    try {
        IniFile::Load(dir / "broken.ini");
        ADD_FAILURE() << "no error";
    } catch (const ServiceError& error) {
        // Only the file name is required in the message, not a full path or fixed wording.
        EXPECT_NE(std::string(error.what()).find("broken.ini"), std::string::npos) << error.what();
    }
}

TEST(IniFileRead, MissingFileGivesDefaults) {
    TempDir dir;
    // Loading a file that does not exist is no error: it yields an empty profile, so every read
    // returns its default.
    const IniFile ini = IniFile::Load(dir / "path.ini");
    EXPECT_EQ(ini.ReadString("可写磁盘盘符", "softdisk", "A:"), "A:");
    EXPECT_EQ(ini.ReadInteger("examenv", "shutnet", 1), 1);
    EXPECT_TRUE(ini.Sections().empty());
}

TEST(IniFileWrite, KeepsOrderAndRoundTrips) {
    IniFile ini = IniFile::Parse("[Transfer]\nTitle=old\nCount=1\n[Other]\nA=1\n");
    // A write to an existing key keeps the key's first spelling and place, so Title stays before
    // Count. New keys go to the end of their section, and a new section goes to the end of the
    // text after a blank line.
    ini.WriteString("transfer", "TITLE", "Exam 1");
    ini.WriteInteger("Transfer", "Total", -3);
    ini.WriteBool("Other", "Flag", true);
    // Values with leading or trailing blanks are written inside quotes. A value that already
    // starts and ends with a quote gets another pair, so reading strips only the outer pair.
    ini.WriteString("新节", "名称", "  padded  ");
    ini.WriteString("Other", "quoted", "\"kept\"");
    // EraseKey matches section and key case-insensitively, removing A=1.
    ini.EraseKey("OTHER", "a");
    EXPECT_EQ(ini.ToText(),
              "[Transfer]\nTitle=Exam 1\nCount=1\nTotal=-3\n\n"
              "[Other]\nFlag=1\nquoted=\"\"kept\"\"\n\n"
              "[新节]\n名称=\"  padded  \"\n");

    // Parsing the output and writing it again must give the same text, so ToText is stable across
    // a round trip.
    const IniFile again = IniFile::Parse(ini.ToText());
    EXPECT_EQ(again.ReadString("Transfer", "Title", ""), "Exam 1");
    EXPECT_EQ(again.ReadInteger("Transfer", "Total", 0), -3);
    EXPECT_TRUE(again.ReadBool("Other", "Flag", false));
    EXPECT_EQ(again.ReadString("新节", "名称", ""), "  padded  ");
    EXPECT_EQ(again.ReadString("Other", "quoted", ""), "\"kept\"");
    EXPECT_EQ(again.ToText(), ini.ToText());
}

TEST(IniFileWrite, RefusesEntriesThatWouldChangeTheFileStructure) {
    IniFile ini;
    // In order: a ] in a section name, an empty section, = and a leading ; in a key, an empty key,
    // and a line break in a value. Each would read back as different structure.
    const char* const bad[][3] = {
        {"a]b", "k", "v"}, {"", "k", "v"}, {"s", "k=x", "v"},
        {"s", ";k", "v"},  {"s", "", "v"}, {"s", "k", "two\nlines"},
    };
    for (const auto& entry : bad) {
        EXPECT_THROW(ini.WriteString(entry[0], entry[1], entry[2]), ServiceError) << entry[0] << entry[1];
    }
    // A refused write must not leave the section it named behind.
    EXPECT_TRUE(ini.Sections().empty());
}

TEST(IniFileWrite, SavesWholeFilesOnly) {
    TempDir dir;
    WriteFile(dir / "check.ini", "[Transfer]\nTitle=old\n");
    IniFile ini = IniFile::Load(dir / "check.ini");
    ini.WriteString("Transfer", "Title", "考试");
    // Save writes the text exactly as ToText gives it, here with no trailing blank line.
    ini.Save(dir / "check.ini");
    EXPECT_EQ(ReadFile(dir / "check.ini"), "[Transfer]\nTitle=考试\n");
    // Saving into a missing folder throws rather than creating the folder.
    EXPECT_THROW(ini.Save(dir / "no-folder" / "check.ini"), ServiceError);

    // Listing the folder shows that neither save left a temporary or partial file behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"check.ini"});
}

}  // namespace
}  // namespace vantrel
