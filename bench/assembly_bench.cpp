// Time to assemble a new paper: 200 questions (120 required, 40 optional, 40 operation) with 50 material
// files, one of them a 20 MB bitmap that gets an image mark and ten text files that get a mark line.
// The steps run in the order the answer window runs them; the time is split into
//   extraction  unpacking the paper bank (bank), writing the material files (files), deleting the bank
//               again (delete)
//   folder      closing applications (a scan of the process list; nothing is ended here) and emptying
//               the examinee folder
//   marks       image marks and mark lines
//   database    reading and writing the paper rows, the mark list, the ledger, the question table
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
#include "app/paper_bank.h"
#include "lockdown/process_control.h"
#include "marks/file_time_ledger.h"
#include "marks/image_marks.h"
#include "prepare/bitmap.h"
#include "prepare/exam_drive_builder.h"
#include "services/archive.h"
#include "services/shell_file_op.h"
#include "services/string_utils.h"
#include "services/text_cipher.h"
#include "session/session_database.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace vantrel;

constexpr int kRequired = 120;
constexpr int kOptional = 40;
constexpr int kOperation = 40;
constexpr int kMaterials = 50;
constexpr int kMarkedTexts = 10;
constexpr int kBitmapSide = 2600;  // 2600 x 2600 x 3 bytes: 20.3 MB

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
        const prepare::PreparedDrive prepared = prepare::BuildExamDrive(BenchPaper(), options);

        session.PaperStoreDir = prepared.paperPackage.parent_path().string();
        session.WorkDir = (drive / "tmpexamtmp").string();
        session.StudentDir = (drive / "考生文件夹").string();
        session.ExamInfDir = (drive / "kexam_inf").string();
        for (const std::string& dir : {session.WorkDir, session.StudentDir, session.ExamInfDir}) {
            fs::create_directories(dir);
        }
        session.EnvZ = "ktrvbmwq";
        session.HdMethod = "0";
        session.PaperType = "0";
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
        session.PaperFileList = prepare::PaperFileList(BenchPaper(), BenchPaper().papers[0]);
    }

    // What a new login leaves: no paper rows, no ledger, no bank unpacked.
    void Reset() {
        database.adocon()->Execute("delete from Tresults");
        database.adocon()->Execute("delete from Tfiletime");
        app::clear_paper(session);
    }

    app::ExamSession session;
    app::SessionDatabase database;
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

    Timed(split, "extraction: bank", [&] { app::OpenPaperBank(s); });
    answer::StoredPaper stored;
    answer::PaperGroups groups;
    Timed(split, "database", [&] {
        stored = answer::ReadStoredPaper(adocon);
        groups = answer::ReadPaperGroups(s, stored, random);
        answer::TransactionScope transaction(*adocon);
        answer::StorePaperRows(*adocon, groups);
        transaction.Commit();
    });
    Timed(split, "folder", [&] {
        const lockdown::ProcessFilter endNothing = [](int) { return false; };
        lockdown::killoffice(endNothing);
        lockdown::killapps(endNothing);
        ShellFileOp((fs::path(s.StudentDir) / "*.*").string(), "", FileOpDelete);
    });
    answer::MaterialLists lists;
    Timed(split, "extraction: files", [&] { lists = answer::WriteMaterialFiles(s, groups.OperationList); });
    s.MaskFileList = TrimLowChars(lists.MaskList);
    Timed(split, "marks", [&] {
        if (!marks::addMask(s, s.MaskFileList, s.StudentDir).empty()) {
            throw std::runtime_error("a material file could not be marked");
        }
    });
    Timed(split, "database", [&] {
        marks::addMaskRec(adocon, s.TextCipherKey, s.MaskFileList);
        marks::addfilestime(adocon, s.PaperFileList, s.StudentDir);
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
    Timed(split, "extraction: delete", [&] { app::clear_paper(s); });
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
    std::printf(
        "folder %s (file system type 0x%lx), %d runs: %d questions, %d material files, one %.1f MB bitmap\n",
        folder.c_str(), static_cast<unsigned long>(info.f_type), runs, kRequired + kOptional + kOperation,
        kMaterials, kBitmapSide * kBitmapSide * 3 / 1e6);
    int status = 0;
    try {
        BenchExam exam(folder);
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
        std::printf("%-20s median %8.1f ms\n", "assembly", total);
        for (const auto& [name, values] : shares) {
            const double median = Median(values);
            std::printf("%-20s median %8.1f ms  (%4.1f %%)\n", name.c_str(), median, 100 * median / total);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    fs::remove_all(folder);
    return status;
}
