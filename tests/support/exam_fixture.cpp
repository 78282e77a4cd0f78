/*
 * Builds the shared test exam and the drive prepared from it. SmallPaperSource fills a PaperSource
 * with two papers, three materials and two examinees. PrepareExam lays out the drive and program
 * folders under exam.root and stores what BuildExamDrive wrote in exam.files. RewritePackageConfig
 * then reopens that paper package, edits its deciphered configuration and zips it again.
 */
#include "support/exam_fixture.h"

#include "services/archive.h"
#include "services/text_cipher.h"

namespace vantrel::test {

using prepare::MakeQuestion;
using prepare::Material;
using prepare::Paper;
using prepare::PaperSource;
using prepare::Question;

PaperSource SmallPaperSource(int encrypt) {
    PaperSource source;
    source.exam.name = "测试考试";
    // This is the same text as InvigilatorPassword in console_fixture.h.
    source.exam.invigilatorPassword = "teacher";
    // This is the same text as kDbPassword in db_fixture.h, so helpers using that default open
    // these files.
    source.exam.databasePassword = "ktrvbmwq";
    source.exam.examMinutes = 90;
    source.exam.typingMinutes = 5;
    source.exam.requiredCount = 3;
    source.exam.optionalCount = 2;
    source.exam.optionalMustCount = 1;
    source.exam.encrypt = encrypt;
    source.exam.room = "A101";

    // MakeQuestion here takes no blank count, so the fill-in question is built first and its
    // single blank set afterwards.
    Question fill = MakeQuestion(3, 0, "04", "1+1=____");
    fill.blanks = 1;
    // The second argument groups questions 1 to 3, 4 and 5, and 6 and 7, matching requiredCount 3
    // and optionalCount 2 above.
    source.questions = {
        MakeQuestion(1, 0, "02", "Single?", {"A", "B", "C", "D"}),
        MakeQuestion(2, 0, "01", "Multi?", {"A", "B", "C"}),
        fill,
        MakeQuestion(4, 1, "03", "True?"),
        MakeQuestion(5, 1, "10", "Type this text."),
        MakeQuestion(6, 2, "20", "Edit notes.txt"),
        MakeQuestion(7, 2, "20", "Unpack pack.zip"),
    };
    Paper one{0, 1, "PW1", "morning", {1, 2, 3, 4, 5, 6, 7}, std::nullopt};
    // Paper 2 leaves out question 7, so it has no archive material.
    Paper two{0, 2, "PW2", "afternoon", {1, 2, 3, 4, 5, 6}, std::nullopt};
    source.papers = {one, two};

    Material notes;
    notes.id = 1;
    notes.paper = 1;
    notes.question = 6;
    notes.name = "notes.txt";
    notes.bytes = "hello\r\n";
    notes.markList = "notes.txt|";
    Material pack;
    pack.id = 2;
    pack.paper = 1;
    pack.question = 7;
    pack.name = "pack.zip";
    pack.members = {{"sub/a.txt", "a"}, {"b.txt", "b"}};
    // The copy gives paper 2's question 6 the same notes.txt under its own id 3.
    Material notesTwo = notes;
    notesTwo.id = 3;
    notesTwo.paper = 2;
    source.materials = {notes, pack, notesTwo};
    source.examinees = {{0, "1001", "张三"}, {0, "1002", "李四"}};
    return source;
}

void PrepareExam(PreparedExam& exam, const PaperSource& source) {
    exam.drive = exam.root / "drive";
    exam.programDir = exam.root / "program";
    std::filesystem::create_directories(exam.drive);
    std::filesystem::create_directories(exam.programDir);
    prepare::DriveOptions options;
    options.drive = exam.drive;
    options.pathIni = exam.programDir / "path.ini";
    // BuildExamDrive also writes path.ini into programDir, so both folders must exist before the
    // call.
    exam.files = prepare::BuildExamDrive(source, options);
}

void RewritePackageConfig(const PreparedExam& exam, const std::function<std::string(std::string)>& edit) {
    TempDir unpacked;
    UnzipAll(exam.files.paperPackage, unpacked.path());
    const auto config = unpacked / db::ConfigFileName;
    // The edit receives the plain text and returns the new text, which is enciphered again with
    // the same start key.
    std::string plain = WordKeyDecryptText(ReadFile(config), ConfigStartKey());
    WriteFile(config, WordKeyEncryptText(edit(plain), ConfigStartKey()));
    // The old package is removed first so the writer starts from an empty archive.
    std::filesystem::remove(exam.files.paperPackage);
    ZipWriter writer(exam.files.paperPackage, ArchivePassword);
    // Only these three files go into the new package; any other entry of the old one is dropped.
    for (const char* name : {db::ConfigFileName, db::ControlDbName, db::PaperDbName}) {
        writer.AddFile(unpacked / name, name);
    }
    writer.Close();
}

}  // namespace vantrel::test
