// Time to assemble a new paper through the answer window's own steps, with property marks on: 200
// questions (120 required, 40 optional, 40 operation) with 58 material files: a 20 MB bitmap that gets an
// image mark, ten text files that get a mark line, and eight office documents of about a megabyte (.doc,
// and .docx/.odt written by Python's zipfile with the summary part first, last or absent) that get
// property marks. The time is split into
//   bank            unpacking the paper bank
//   paper rows      reading the stored paper and the paper's question groups
//   folder          the folder preparation and the paper's rows in one transaction (AssembleNewPaper):
//     applications    of it: closing applications (a scan of the process list; nothing is ended here)
//     property marks  of it: the summary properties of every listed file
//     rest            of it: emptying the folder, writing the material files, image marks and mark lines,
//                     the mark list, the ledger and the paper rows
//   question table  counting answers, reading the group types and the questions into memory
//   delete          deleting the paper bank again
//
// Usage: assembly_bench [folder] [runs]
// The folder should be on the disk the exam runs from: on a memory file system syncs cost nothing.
// Default: a temporary folder below the current folder.

#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "answer/paper_assembly.h"
#include "answer/transaction_scope.h"
#include "lockdown/process_control.h"
#include "marks/file_time_ledger.h"
#include "marks/image_marks.h"
#include "paper/paper_bank.h"
#include "platform/document_properties.h"
#include "prepare/bitmap.h"
#include "prepare/exam_drive_builder.h"
#include "services/archive.h"
#include "services/shell_file_op.h"
#include "services/string_utils.h"
#include "services/text_cipher.h"
#include "session/session_database.h"
#include "support/office_documents.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace vantrel;

constexpr int kRequired = 120;
constexpr int kOptional = 40;
constexpr int kOperation = 40;
constexpr int kMaterials = 50;  // besides the office documents
constexpr int kMarkedTexts = 10;
// The examinee waits for the assembly between the login and the first question; the property marks of a
// paper's documents are to add well under a second of it.
constexpr double GoalMs = 5000;
constexpr double PropertyMarksGoalMs = 1000;
constexpr int kBitmapSide = 2600;  // 2600 x 2600 x 3 bytes: 20.3 MB

// Office documents of about a megabyte each, of the shapes other programs write.
std::vector<prepare::Material> OfficeDocuments(int firstId) {
    const test::TempDir folder;
    test::WriteForeignPackages(folder.path());
    for (const char* unused : {"crlf-no-core.docx", "other-prefixes.docx", "no-meta.ods", "no-core.xlsx"}) {
        fs::remove(folder / unused);
    }
    test::GrowPackages(folder.path(), 1000, 512 * 1024);
    test::WriteCompoundDocument(folder / "report.doc", 936, "试卷说明", 1u << 20);
    test::WriteCompoundDocument(folder / "letter.doc", std::nullopt, "", 1u << 20);
    std::vector<prepare::Material> documents;
    int id = firstId;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
        prepare::Material m;
        m.id = id;
        m.paper = 1;
        m.question = kRequired + kOptional + 1 + (id - 1) % kOperation;
        m.name = entry.path().filename().string();
        m.bytes = test::ReadFile(entry.path());
        documents.push_back(std::move(m));
        ++id;
    }
    return documents;
}

prepare::PaperSource BenchPaper() {
    prepare::PaperSource source;
    source.exam.name = "bench";
    source.exam.invigilatorPassword = "teacher";
    source.exam.requiredCount = kRequired;
    source.exam.optionalCount = kOptional;
    source.exam.optionalMustCount = kOptional;
    prepare::Paper paper;
    paper.number = 1;
    paper.password = "PW1";
    paper.slot = "morning";
    for (int number = 1; number <= kRequired + kOptional + kOperation; ++number) {
        prepare::Question q;
        q.number = number;
        q.group = number <= kRequired ? 0 : number <= kRequired + kOptional ? 1 : 2;
        q.kind = q.group == 0 ? "02" : q.group == 1 ? "03" : "20";
        q.text = "Question " + std::to_string(number) + std::string(200, '.');
        if (q.group == 0) {
            q.options = {"first option", "second option", "third option", "fourth option"};
        }
        source.questions.push_back(q);
        paper.questions.push_back(number);
    }
    source.papers.push_back(paper);
    for (int id = 1; id <= kMaterials; ++id) {
        prepare::Material m;
        m.id = id;
        m.paper = 1;
        m.question = kRequired + kOptional + 1 + (id - 1) % kOperation;
        if (id == kMaterials) {
            m.name = "picture.bmp";
            m.bytes = prepare::MakeBitmap(kBitmapSide, kBitmapSide, [](int x, int y) {
                return prepare::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                    static_cast<std::uint8_t>(x ^ y)};
            });
        } else {
            m.name = "material" + std::to_string(id) + ".txt";
            m.bytes = std::string(16 * 1024, 'x');
        }
        if (id == kMaterials || id <= kMarkedTexts) {
            m.markList = m.name + "|";
        }
        source.materials.push_back(m);
    }
    for (prepare::Material& document : OfficeDocuments(kMaterials + 1)) {
        source.materials.push_back(std::move(document));
    }
    source.examinees = {{0, "1001", "张三"}};
    return source;
}

// The session of an examinee who has just logged in on a prepared drive.
class BenchExam {
  public:
    explicit BenchExam(const fs::path& folder) {
        const fs::path drive = folder / "drive";
        fs::create_directories(drive);
        prepare::DriveOptions options;
        options.drive = drive;
        const prepare::PaperSource paper = BenchPaper();
        documents = static_cast<int>(paper.materials.size()) - kMaterials;
        const prepare::PreparedDrive prepared = prepare::BuildExamDrive(paper, options);

        session.PaperStoreDir = prepared.paperPackage.parent_path().string();
        session.WorkDir = (drive / "tmpexamtmp").string();
        session.StudentDir = (drive / "考生文件夹").string();
        session.ExamInfDir = (drive / "kexam_inf").string();
        for (const std::string& dir : {session.WorkDir, session.StudentDir, session.ExamInfDir}) {
            fs::create_directories(dir);
        }
        session.EnvZ = "ktrvbmwq";
        session.HdMethod = "0";
        session.PaperType = "1";  // property marks on
        session.TextCipherKey = std::string(TextCipherKey);
        session.RequiredCount = kRequired;
        session.OptionalMustCount = kOptional;

        UnzipMatching(prepared.paperPackage, session.WorkDir, db::PaperDbName);
        fs::rename(fs::path(session.WorkDir) / db::PaperDbName,
                   fs::path(session.ExamInfDir) / db::PaperDbName);
        database.Configure(fs::path(session.ExamInfDir) / db::PaperDbName, session.EnvZ);
        database.Open();

        session.ExamineeId = "1001";
        session.ExamineeName = "张三";
        session.PaperPwd = "PW1";
        session.ExamNo = 1;
        session.PaperFileList = prepare::PaperFileList(paper, paper.papers[0]);
    }

    // What a new login leaves: no paper rows, no ledger, no bank unpacked.
    void Reset() {
        database.adocon()->Execute("delete from Tresults");
        database.adocon()->Execute("delete from Tfiletime");
        app::clear_paper(session);
    }

    app::ExamSession session;
    app::SessionDatabase database;
    int documents = 0;
};

// The client's document-properties component, with the time spent in it counted.
class TimedDocumentProperties : public platform::DocumentProperties {
  public:
    void WriteSummary(const fs::path& file, const std::string& comments,
                      const std::string& keywords) override {
        const auto start = Clock::now();
        try {
            real_.WriteSummary(file, comments, keywords);
        } catch (...) {
            ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            throw;
        }
        ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ++marked;
    }
    std::string ReadComments(const fs::path& file) override { return real_.ReadComments(file); }

    double ms = 0;
    int marked = 0;

  private:
    platform::OfficeDocumentProperties real_;
};

struct Split {
    std::map<std::string, double> ms;
    double Total() const {
        double total = 0;
        for (const auto& [name, value] : ms) {
            total += value;
        }
        return total;
    }
};

// Times one step into its share of the split.
template <typename Step>
void Timed(Split& split, const char* share, Step step) {
    const auto start = Clock::now();
    step();
    split.ms[share] += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Split AssembleOnce(BenchExam& exam) {
    app::ExamSession& s = exam.session;
    const auto adocon = exam.database.adocon();
    const answer::RandomSource random = answer::ClockSeededRandom();
    Split split;

    Timed(split, "bank", [&] { app::OpenPaperBank(s); });
    answer::StoredPaper stored;
    answer::PaperGroups groups;
    Timed(split, "paper rows", [&] {
        stored = answer::ReadStoredPaper(adocon);
        groups = answer::ReadPaperGroups(s, stored, random);
    });
    double applicationsMs = 0;
    const auto closeApplications = [&] {
        const auto start = Clock::now();
        const lockdown::ProcessFilter endNothing = [](int) { return false; };
        lockdown::killoffice(endNothing);
        lockdown::killapps(endNothing);
        applicationsMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    TimedDocumentProperties properties;
    Timed(split, "folder", [&] {
        const answer::FolderPreparation folder =
            answer::AssembleNewPaper(s, adocon, groups, closeApplications, properties);
        if (folder.PaperBankMissing || !folder.UnmarkedFiles.empty()) {
            throw std::runtime_error("the examinee folder was not prepared");
        }
    });
    if (properties.marked != exam.documents) {
        throw std::runtime_error("property marks went into " + std::to_string(properties.marked) + " of " +
                                 std::to_string(exam.documents) + " documents");
    }
    split.ms["folder: rest"] = split.ms["folder"] - applicationsMs - properties.ms;
    split.ms.erase("folder");
    split.ms["folder: applications"] = applicationsMs;
    split.ms["folder: property marks"] = properties.ms;
    Timed(split, "question table", [&] {
        answer::CountAnswered(adocon, groups.RequiredList);
        answer::CountAnswered(adocon, groups.OptionalList);
        db::Query table1(adocon);
        table1.OpenTable("Tresults", "fiid ASC");
        const std::string paperList =
            answer::JoinPaperQuestionList(groups.RequiredList, groups.OptionalList, groups.OperationList);
        answer::ReadGroupTypes(s, paperList);
        if (answer::loadpaper(s, table1, paperList).Entries.size() != kRequired + kOptional + kOperation) {
            throw std::runtime_error("the question table is incomplete");
        }
    });
    Timed(split, "delete", [&] { app::clear_paper(s); });
    return split;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path folder = base / ("assembly_bench." + std::to_string(::getpid()));
    fs::create_directories(folder);
    struct statfs info {};
    ::statfs(folder.c_str(), &info);
    int status = 0;
    try {
        BenchExam exam(folder);
        std::printf(
            "folder %s (file system type 0x%lx), %d runs: %d questions, %d material files (%d office "
            "documents), "
            "one %.1f MB bitmap\n",
            folder.c_str(), static_cast<unsigned long>(info.f_type), runs, kRequired + kOptional + kOperation,
            kMaterials + exam.documents, exam.documents, kBitmapSide * kBitmapSide * 3 / 1e6);
        std::map<std::string, std::vector<double>> shares;
        std::vector<double> totals;
        for (int run = 0; run < runs; ++run) {
            exam.Reset();
            const Split split = AssembleOnce(exam);
            for (const auto& [name, ms] : split.ms) {
                shares[name].push_back(ms);
            }
            totals.push_back(split.Total());
        }
        const double total = Median(totals);
        std::printf("%-24s median %8.1f ms\n", "assembly", total);
        for (const auto& [name, values] : shares) {
            const double median = Median(values);
            std::printf("%-24s median %8.1f ms  (%4.1f %%)\n", name.c_str(), median, 100 * median / total);
        }
        const double marks = Median(shares["folder: property marks"]);
        std::printf("goal: assembly under %.0f ms: %s; property marks under %.0f ms: %s\n", GoalMs,
                    total < GoalMs ? "met" : "missed", PropertyMarksGoalMs,
                    marks < PropertyMarksGoalMs ? "met" : "missed");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    fs::remove_all(folder);
    return status;
}
