// Writes the seed corpus of every fuzz target from the project's own fixture builders:
//     make_seeds <corpus folder>      (fuzz/corpus; existing seeds of the same name are replaced)
// Inputs that once made a target fail are kept beside the seeds and are not touched here.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/window_message.h"
#include "prepare/bitmap.h"
#include "prepare/exam_drive_builder.h"
#include "services/archive.h"
#include "services/text_cipher.h"
#include "services/text_encoding.h"
#include "support/exam_fixture.h"
#include "support/office_documents.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace vantrel;
using test::ReadFile;
using test::WriteFile;

// Set once by main before any seed function writes into it.
fs::path corpus;

// Each seed goes into the target's own folder as seed-<name>, so running the tool again overwrites
// seeds of the same name but leaves other files alone.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
    WriteFile(corpus / target / ("seed-" + name), bytes);
}

// Gives zip_extract_fuzz three archive shapes: a prepared paper package, an environment package
// made by ZipFolders, and a hand-built archive with an explicit directory entry.
void ArchiveSeeds() {
    test::PreparedExam exam;
    test::PrepareExam(exam, test::SmallPaperSource());
    Seed("zip_extract_fuzz", "paper-package", ReadFile(exam.files.paperPackage));

    const test::TempDir work;
    WriteFile(work / "examinee/kexam_inf/notes.txt", "答案");
    WriteFile(work / "examinee/kexam_inf/sub/a.txt", "a");
    // Packs the kexam_inf folder under examinee, named in the same '|'-terminated list form that
    // the submission bench passes to the export.
    ZipFolders(work / "environment.zip", work / "examinee", "kexam_inf|");
    Seed("zip_extract_fuzz", "environment-package", ReadFile(work / "environment.zip"));

    ZipWriter material(work / "material.zip", "");
    material.AddDirectory("sub/");
    material.AddBytes("sub/a.txt", "a");
    material.AddBytes("b.txt", std::string(300, 'b'));
    material.Close();
    Seed("zip_extract_fuzz", "material-archive", ReadFile(work / "material.zip"));
}

// The package with its parts in another order: the named part moved to the end.
void WriteWithPartLast(const fs::path& from, const fs::path& to, const std::string& last) {
    // Reads every entry, in archive order, into memory with its bytes and then writes a new
    // archive without a password; the result codes of the stat and read calls are not checked.
    int error = 0;
    zip_t* archive = zip_open(from.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        throw std::runtime_error("cannot open " + from.string());
    }
    std::vector<std::pair<std::string, std::string>> parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        parts.emplace_back(stat.name, std::move(bytes));
    }
    zip_discard(archive);
    // stable_partition keeps the other parts in their order and moves the named part to the end:
    // [A, docProps/core.xml, B] becomes [A, B, docProps/core.xml].
    std::stable_partition(parts.begin(), parts.end(), [&](const auto& part) { return part.first != last; });
    ZipWriter zip(to, "");
    for (auto& [name, bytes] : parts) {
        zip.AddBytes(name, std::move(bytes));
    }
    zip.Close();
}

// Builds two documents of each format, differing in their second argument, plus reordered copies,
// so that the writer also meets packages whose metadata part comes last.
void DocumentSeeds() {
    const test::TempDir work;
    test::WriteCompoundDocument(work / "a.doc", 936);
    test::WriteCompoundDocument(work / "b.doc", std::nullopt);
    test::WriteWordPackage(work / "a.docx", true);
    test::WriteWordPackage(work / "b.docx", false);
    test::WriteTextDocument(work / "a.odt", true);
    test::WriteTextDocument(work / "b.odt", false);
    WriteWithPartLast(work / "a.docx", work / "core-last.docx", "docProps/core.xml");
    WriteWithPartLast(work / "a.odt", work / "meta-last.odt", "meta.xml");
    for (const char* name :
         {"a.doc", "b.doc", "a.docx", "b.docx", "a.odt", "b.odt", "core-last.docx", "meta-last.odt"}) {
        Seed("document_properties_fuzz", name, ReadFile(work / name));
    }
}

// Seeds the text-based targets from the real configuration text built from the small paper source,
// so that the INI and cipher seeds match what the program writes.
void TextSeeds() {
    const prepare::PaperSource source = test::SmallPaperSource();
    const std::string config = prepare::ExamConfigurationText(source);
    Seed("ini_file_fuzz", "exam-configuration", config);
    // Covers CRLF line ends, a comment line, spaces around '=', a quoted value with padding and a
    // hexadecimal-looking value.
    Seed("ini_file_fuzz", "path-ini",
         "[path]\r\npath=C:\\\r\n; comment\r\n[Other]\r\nKey = \" quoted \"\r\nn=0x1F\r\n");
    Seed("ini_file_fuzz", "gbk", GbkFromUtf8("[考试]\r\n名称=演示\r\n"));

    Seed("text_cipher_fuzz", "stored-text", AesEncryptText("张三", TextCipherKey, 0));
    Seed("text_cipher_fuzz", "stored-text-256", AesEncryptText("1001|notes.txt|", TextCipherKey, 2));
    Seed("text_cipher_fuzz", "configuration", WordKeyEncryptText(config, ConfigStartKey()));

    Seed("enrolment_csv_fuzz", "gbk-header", GbkFromUtf8("准考证号,姓名\r\n1001,张三\r\n1002,李四\r\n"));
    // Starts with a UTF-8 byte order mark and uses ';' separators, a blank line, a quoted field
    // holding a space and a doubled quote inside a field.
    Seed("enrolment_csv_fuzz", "utf8-quoted", "\xEF\xBB\xBF\"1001\";\"张 三\";x\n\n1002;\"李\"\"四\"");

    Seed("paper_source_fuzz", "small", R"(exam:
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
)");

    const std::string bitmap = prepare::MakeBitmap(9, 7, [](int x, int y) {
        return prepare::Rgb{static_cast<std::uint8_t>(x * 29), static_cast<std::uint8_t>(y * 31), 200};
    });
    const std::string mark = "1001张三";
    // Laid out as bitmap_mark_fuzz reads its input: the first byte is the mark's length in bytes
    // (10 here, 4 ASCII digits plus 2 three-byte UTF-8 characters), then the mark, then the
    // bitmap.
    Seed("bitmap_mark_fuzz", "bitmap", std::string(1, static_cast<char>(mark.size())) + mark + bitmap);
    // Keeps only the first 150 bytes of the bitmap, giving the case where the marker has to judge
    // whether the mark still fits.
    Seed("bitmap_mark_fuzz", "too-small",
         std::string(1, static_cast<char>(mark.size())) + mark + bitmap.substr(0, 150));

    for (const auto& [name, message] :
         {std::pair{"close", platform::WindowMessage{platform::WM_CLOSE, 0, 0}},
          std::pair{"client", platform::WindowMessage{platform::ClientMessage, 7, -3}}}) {
        // Encodes the seeds with the project's own encoder, so they start as messages that the
        // decoder should accept.
        const auto bytes = platform::EncodeWindowMessage(message);
        Seed("window_message_fuzz", name,
             std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Takes exactly one argument and returns 2 on a usage error, before anything is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
        return 2;
    }
    corpus = argv[1];
    ArchiveSeeds();
    DocumentSeeds();
    TextSeeds();
    return 0;
}
