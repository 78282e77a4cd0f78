/*
 * Exercises exam preparation end to end: PrepareExam fills a PreparedExam fixture from a
 * PaperSource, built in code or parsed from YAML. The tests then unpack the resulting paper
 * package as the client would, open its encrypted configuration and databases, and check their
 * contents. The PaperSourceFiles fixture writes a YAML source and its material and picture files
 * into a temporary folder, and each error case patches one fragment of kGoodSource to check the
 * reported line and fault. Further tests require material files to be regular files of bounded
 * size, require whole-archive checks before the drive is written, and require a refused source to
 * leave an earlier package and no ".prepare-" scratch folder behind.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "db/connection.h"
#include "db/db_error.h"
#include "db/query.h"
#include "prepare/demo_paper.h"
#include "prepare/exam_drive_builder.h"
#include "prepare/paper_source_parser.h"
#include "services/archive.h"
#include "services/ini_file.h"
#include "services/string_utils.h"
#include "services/text_cipher.h"
#include "support/exam_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using db::Connection;
using db::Query;

// Unpacks the paper package as the client does and gives the folder.
fs::path UnpackPackage(const PreparedExam& exam, const TempDir& into) {
    // Returns the folder it unpacked into, so callers can join file names onto the result
    // directly.
    UnzipAll(exam.files.paperPackage, into.path());
    return into.path();
}

// Reads one field of the first row of the query; an empty result gives "<no row>", so it shows up
// as a readable mismatch in the assertion that uses it.
std::string Cell(const std::shared_ptr<Connection>& db, const std::string& sql, const char* field) {
    Query q(db);
    q.Open(sql);
    return q.Eof() ? std::string("<no row>") : q.FieldByName(field).AsString();
}

TEST(PrepareDemo, WritesAPackageTheClientCanOpen) {
    PreparedExam exam;
    PrepareExam(exam, prepare::DemoPaperSource());
    TempDir work;
    fs::path dir = UnpackPackage(exam, work);
    // The loop reports each of the three required files that is missing by its own name.
    for (const char* name : {"vtexamconf.ini", "VTEXAMCTRLDB", "vtexampaperdb"}) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }

    // The configuration is stored encrypted, so it is first decrypted with ConfigStartKey into a
    // plain copy that IniFile can load.
    WordKeyDecryptFile(dir / "vtexamconf.ini", dir / "plain.ini", ConfigStartKey());
    IniFile config = IniFile::Load(dir / "plain.ini");
    // The expected values follow DemoPaperSource; "y" is only required to be non-empty, so its
    // exact value is left free.
    EXPECT_EQ(config.ReadString("examenv", "paperversion", ""), "6");
    EXPECT_EQ(config.ReadString("examenv", "examtime", ""), "90");
    EXPECT_EQ(config.ReadString("examenv", "z", ""), "ktrvbmwq");
    EXPECT_FALSE(config.ReadString("examenv", "y", "").empty());
    EXPECT_EQ(config.ReadInteger("examenv", "encrypt", -1), 1);

    // The control database opens with the shared database password; the answer database and the
    // info database below open with the same one.
    auto control = Connection::Open(dir / "VTEXAMCTRLDB", "ktrvbmwq");
    Query papers(control);
    papers.Open("select * from TpaperpwdNo");
    // The demo source has two papers; paperpwd is stored AES-encrypted and the decrypted text is
    // passed through TrimLowChars before comparison.
    ASSERT_EQ(papers.RecordCount(), 2);
    EXPECT_EQ(TrimLowChars(AesDecryptText(papers.FieldByName("paperpwd").AsString(), TextCipherKey, 0)),
              "VT2026A");
    // filelist joins the material names with a '|' after each one, including the names in
    // subfolders written with '/'.
    EXPECT_EQ(papers.FieldByName("filelist").AsString(),
              "通知.txt|风景.bmp|文档/报告.txt|文档/数据.csv|说明.txt|");

    // Every question kind is present.
    Query kinds(control);
    kinds.Open("select distinct Sbtype_no from Texampapers");
    EXPECT_EQ(kinds.RecordCount(), 8);
    // Exactly one demo question carries a picture.
    EXPECT_EQ(Cell(control, "select count(*) as n from Texampapers where haveimage='1'", "n"), "1");

    // The archive material is a plain zip the client can unpack.
    Query archive(control);
    // ftype '1' selects the archive material row; its fcontent blob is saved to disk so the
    // archive helpers can read it as a file.
    archive.Open("select * from Texamfiles where ftype='1'");
    ASSERT_FALSE(archive.Eof());
    archive.FieldByName("fcontent").SaveToFile(work / "m.zip");
    std::vector<ArchiveEntryRow> rows;
    // The archive must list three entries and unpack without a password into a tree that keeps its
    // subfolder.
    ListArchiveEntries(rows, work / "m.zip", "3");
    EXPECT_EQ(rows.size(), 3u);
    UnzipAllPlain(work / "m.zip", work / "student");
    EXPECT_TRUE(fs::exists(work / "student" / "文档" / "报告.txt"));

    auto answers = Connection::Open(dir / "vtexampaperdb", "ktrvbmwq");
    // The answer database starts with no results and with the demo's starting values in Texamconf.
    EXPECT_EQ(Cell(answers, "select * from Texamconf", "abcentflag"), "0");
    EXPECT_EQ(Cell(answers, "select * from Texamconf", "dzusetime"), "600");
    EXPECT_EQ(Cell(answers, "select count(*) as n from Tresults", "n"), "0");

    auto info = Connection::Open(exam.files.infoDb, "ktrvbmwq");
    // The info database holds the four demo examinees.
    EXPECT_EQ(Cell(info, "select count(*) as n from Texaminees", "n"), "4");

    IniFile pathIni = IniFile::Load(exam.programDir / "path.ini");
    // path.ini in the program folder must give C: under this section and key.
    EXPECT_EQ(pathIni.ReadString("可写磁盘盘符", "磁盘盘符", ""), "C:");
}

TEST(PrepareDrive, DatabasesRefuseTheWrongPassword) {
    PreparedExam exam;
    PrepareExam(exam, SmallPaperSource());
    TempDir work;
    fs::path dir = UnpackPackage(exam, work);
    // A wrong password must throw DbError both for a database inside the package and for the info
    // database outside it, while the right password opens without error.
    EXPECT_THROW(Connection::Open(dir / "VTEXAMCTRLDB", "wrong"), db::DbError);
    EXPECT_THROW(Connection::Open(exam.files.infoDb, "z"), db::DbError);
    EXPECT_NO_THROW(Connection::Open(dir / "VTEXAMCTRLDB", "ktrvbmwq"));
}

TEST(PrepareDrive, PlainPaperKeepsTextsAsWritten) {
    PreparedExam exam;
    // SmallPaperSource(0) gives a paper whose texts read back exactly as the source wrote them:
    // Sel_list, paperpwd and filelist need no decryption, unlike paperpwd in the demo.
    PrepareExam(exam, SmallPaperSource(0));
    TempDir work;
    auto control = Connection::Open(UnpackPackage(exam, work) / "VTEXAMCTRLDB", "ktrvbmwq");
    EXPECT_EQ(Cell(control, "select * from Texampapers where Q_no=1", "Sel_list"), "A|B|C|D");
    EXPECT_EQ(Cell(control, "select * from TpaperpwdNo where Exam_no=2", "paperpwd"), "PW2");
    EXPECT_EQ(Cell(control, "select * from TpaperpwdNo where Exam_no=2", "filelist"), "notes.txt|");
}

// A paper source on disk: the YAML text plus the files it names.
class PaperSourceFiles : public ::testing::Test {
  protected:
    // Rewrites the same fixed files before each YAML, so every case in a loop starts from intact
    // material. q1.bmp begins with "BM" and passes the picture check, while bad.bmp does not.
    // Returns the path of paper.yaml.
    fs::path Write(const std::string& yaml) {
        WriteFile(dir_ / "material" / "a.txt", "text material");
        WriteFile(dir_ / "material" / "b.txt", "second");
        WriteFile(dir_ / "pics" / "q1.bmp", std::string("BM") + std::string(60, '\0'));
        WriteFile(dir_ / "pics" / "bad.bmp", "GIF89a");
        WriteFile(dir_ / "paper.yaml", yaml);
        return dir_ / "paper.yaml";
    }
    TempDir dir_;
};

const char* kGoodSource = R"(exam:
  name: 演示
  invigilator_password: t
  time: 60
  required: 1
  optional: 1
questions:
  - {number: 1, group: required, kind: "02", text: 一, options: [甲, 乙], picture: pics/q1.bmp}
  - {number: 2, group: optional, kind: "04", text: 二, blanks: 2}
  - {number: 3, group: operation, kind: "20", text: 三}
papers:
  - {number: 1, password: abc, slot: 上午, questions: [1, 2, 3]}
materials:
  - {id: 1, paper: 1, question: 3, file: material/a.txt, marks: "a.txt|"}
  - {id: 2, paper: 1, question: 3, name: m.zip, archive: [material/b.txt, {name: d/c.txt, file: material/a.txt}]}
examinees:
  - {ticket: "0001", name: 张三}
)";

TEST_F(PaperSourceFiles, ReadsEverySection) {
    // Parsing reads the named files: picture holds the bytes of pics/q1.bmp, and the archive
    // member named d/c.txt holds the text of material/a.txt.
    prepare::PaperSource source = prepare::ParsePaperSourceFile(Write(kGoodSource));
    ASSERT_EQ(source.questions.size(), 3u);
    EXPECT_EQ(source.questions[0].options, (std::vector<std::string>{"甲", "乙"}));
    EXPECT_EQ(source.questions[0].picture.substr(0, 2), "BM");
    // The operation group reads back as the number 2.
    EXPECT_EQ(source.questions[2].group, 2);
    // PaperFileList joins the names of the paper's materials in order, each followed by '|': a.txt
    // from material 1, then the two archive members.
    EXPECT_EQ(prepare::PaperFileList(source, source.papers[0]), "a.txt|b.txt|d/c.txt|");
    EXPECT_EQ(source.materials[1].members[1].bytes, "text material");
    PreparedExam exam;
    PrepareExam(exam, source);
    EXPECT_TRUE(fs::exists(exam.files.paperPackage));
}

TEST_F(PaperSourceFiles, BadSourcesNameTheLineAndTheFault) {
    struct Case {
        std::string from;
        std::string to;
        std::string expected;
    };
    // Each case replaces the first occurrence of from with to, so from must occur first on the
    // intended line. expected is matched as a substring, which lets the unclosed flow list check
    // only the "paper.yaml:" prefix.
    const Case cases[] = {
        {"  time: 60", "  tme: 60", "paper.yaml:4: unknown key \"tme\" in exam"},
        {"kind: \"04\"", "kind: \"07\"", "paper.yaml:9: question 2 has the unknown kind \"07\""},
        {"questions: [1, 2, 3]", "questions: [1, 2, 9]", "paper.yaml:12: paper 1 lists question 9"},
        {"file: material/a.txt, marks", "file: material/none.txt, marks",
         "paper.yaml:14: cannot read the file"},
        {"pics/q1.bmp", "pics/bad.bmp", "paper.yaml:8: the picture of question 1 is not a BMP file"},
        {"time: 60", "time: sixty", "paper.yaml:4: \"time\" must be a whole number"},
        {"papers:", "[papers]:", "paper.yaml:11: the keys of the paper source must be names"},
        {"  time: 60", "  {time: 1}: 60", "paper.yaml:4: the keys of exam must be names"},
        {"  invigilator_password: t\n", "", "paper.yaml:2: exam needs \"invigilator_password\""},
        {"group: optional", "group: elective", "paper.yaml:9: group must be required, optional or operation"},
        {"[甲, 乙]", "[甲, 乙", "paper.yaml:"},
        {"name: 张三", "name: 张三}\n  - {ticket: \"0001\", name: 李四",
         "paper.yaml:18: ticket number 0001 is listed twice"},
        // Lengths the client's clock cannot count down, or no time at all.
        {"time: 60", "time: 35791395", "paper.yaml:4: the exam time must be 1 to 1440 minutes, not 35791395"},
        {"time: 60", "time: 0", "paper.yaml:4: the exam time must be 1 to 1440 minutes, not 0"},
        {"  time: 60\n", "  time: 60\n  typing_time: 1441\n",
         "paper.yaml:5: the typing time must be 0 to 1440 minutes, not 1441"},
        // Names and tickets the client refuses at its login or when it unpacks the materials.
        {"name: d/c.txt", "name: 'C:\\c.txt'",
         "paper.yaml:15: material 2: archive member \"C:\\c.txt\" names a drive, which the client refuses"},
        {"name: d/c.txt", "name: '\\c.txt'",
         "paper.yaml:15: material 2: archive member \"\\c.txt\" has an absolute path"},
        {"file: material/a.txt, marks", "name: 'x\\..\\..\\a.txt', file: material/a.txt, marks",
         "paper.yaml:14: material 1: its name \"x\\..\\..\\a.txt\" leads out of the destination folder"},
        {"ticket: \"0001\"", "ticket: \"00|01\"",
         "paper.yaml:17: ticket number \"00|01\" holds one of the characters"},
        {"ticket: \"0001\"", "ticket: \"../x\"",
         "paper.yaml:17: ticket number \"../x\" holds one of the characters"},
        {"ticket: \"0001\"", "ticket: \"00\\0 1\"",
         "paper.yaml:17: ticket number \"00\\x00 1\" holds a control character (code 0)"},
        {"ticket: \"0001\"", "ticket: \"0001 \"", "paper.yaml:17: ticket number \"0001 \" holds a space"},
        {"ticket: \"0001\"", "ticket: \"123456789012345678901\"",
         "paper.yaml:17: ticket number \"123456789012345678901\" is longer than the 20 characters"},
        {"name: 张三", "name: \"张\\0三\"",
         "paper.yaml:17: the name \"张\\x00三\" of ticket number 0001 holds a control character (code 0)"},
    };
    for (const Case& c : cases) {
        std::string text = kGoodSource;
        // A fragment that no longer occurs in kGoodSource stops the test here rather than parsing
        // the unchanged, valid source.
        size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        fs::path file = Write(text);
        try {
            prepare::ParsePaperSourceFile(file);
            ADD_FAILURE() << "accepted: " << c.to;
        } catch (const prepare::PrepareError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        }
    }
}

// Material files are read only when they are regular files of a sane size: a pipe or a device would hold
// the tool or fill the memory.
TEST_F(PaperSourceFiles, OnlyRegularFilesOfASaneSizeAreRead) {
    Write(kGoodSource);
    // The pipe has no writer, so an open for reading would block. big.bin is made one byte over
    // MaxSourceFileBytes by resize_file, which leaves it sparse and fills no disk.
    ASSERT_EQ(mkfifo((dir_.path() / "material" / "pipe").c_str(), 0600), 0);
    WriteFile(dir_.path() / "material" / "big.bin", "");
    fs::resize_file(dir_.path() / "material" / "big.bin", prepare::MaxSourceFileBytes + 1);  // sparse
    const std::pair<std::string, std::string> cases[] = {
        {"file: material/pipe", "paper.yaml:14: cannot read the file \"material/pipe\": "},
        {"file: /dev/zero", "paper.yaml:14: cannot read the file \"/dev/zero\": "},
        {"file: material", "paper.yaml:14: cannot read the file \"material\": "},
        {"file: material/big.bin", "paper.yaml:14: cannot read the file \"material/big.bin\": "},
    };
    for (const auto& [file, expected] : cases) {
        std::string text = kGoodSource;
        text.replace(text.find("file: material/a.txt"), std::string("file: material/a.txt").size(), file);
        const fs::path source = Write(text);
        // A reader stuck on the pipe is let go by a writer that comes and leaves at once.
        auto parsed = std::async(std::launch::async, [&] { return prepare::ParsePaperSourceFile(source); });
        if (parsed.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the tool waits on " << file;
            ::close(::open((dir_.path() / "material" / "pipe").c_str(), O_WRONLY | O_NONBLOCK));
        }
        try {
            parsed.get();
            ADD_FAILURE() << "accepted: " << file;
        } catch (const prepare::PrepareError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(expected), std::string::npos) << message;
            // The reason given must be one of the two checks, not a regular file or over the size
            // limit.
            EXPECT_TRUE(message.find("not a regular file") != std::string::npos ||
                        message.find("is larger than 268435456 bytes") != std::string::npos)
                << message;
        }
    }
}

// Entries that only the whole archive shows to be unusable ("d" a file and "d/e" below it) are refused
// before the drive changes, as the client would refuse the archive at the login.
TEST_F(PaperSourceFiles, MaterialArchivesPassTheClientsChecksBeforeTheDriveIsWritten) {
    std::string text = kGoodSource;
    const std::string members = "[material/b.txt, {name: d/c.txt, file: material/a.txt}]";
    // Member d is a file while d/c.txt needs d as a folder; each member alone is valid, so parsing
    // accepts the source and only PrepareExam refuses it.
    text.replace(text.find(members), members.size(),
                 "[{name: d, file: material/b.txt}, {name: d/c.txt, file: material/a.txt}]");
    prepare::PaperSource source = prepare::ParsePaperSourceFile(Write(text));
    PreparedExam exam;
    try {
        PrepareExam(exam, source);
        ADD_FAILURE() << "an archive the client cannot unpack was accepted";
    } catch (const prepare::PrepareError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("paper.yaml:15: material 2: the client would refuse its archive"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("lies below a file"), std::string::npos) << message;
    }
    EXPECT_TRUE(fs::is_empty(exam.drive / "vtqsource")) << "nothing written, no scratch folder left";
}

TEST(PrepareDrive, RefusedSourceLeavesTheDriveAlone) {
    PreparedExam exam;
    // A first successful preparation leaves a package to compare against; the second, with an
    // empty invigilator password, must throw and leave those bytes as they were.
    PrepareExam(exam, SmallPaperSource());
    std::string before = ReadFile(exam.files.paperPackage);
    prepare::PaperSource broken = SmallPaperSource();
    broken.exam.invigilatorPassword.clear();
    EXPECT_THROW(PrepareExam(exam, broken), prepare::PrepareError);
    EXPECT_EQ(ReadFile(exam.files.paperPackage), before);
    // Any entry whose name starts with ".prepare-" counts as a leftover scratch folder; rfind from
    // position 0 tests for that prefix only.
    for (const auto& entry : fs::directory_iterator(exam.drive / "vtqsource")) {
        EXPECT_NE(entry.path().filename().string().rfind(".prepare-", 0), 0u) << "scratch folder left behind";
    }
}

}  // namespace
}  // namespace vantrel::test
