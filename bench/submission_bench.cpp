// The whole submission route on a prepared drive: the answer package of an examinee folder of about 100 MB
// in 2,000 files and an answer database of 200 answered questions (environment export with its descriptor,
// then the check by unpacking), next to `zip -P` + `unzip -P` of the same folders in the same run. Each
// side runs in a child process, so that its time and its peak resident memory are its own.
//
// Usage: submission_bench [rounds]   (default 3; the median round counts)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "console/environment_export.h"
#include "db/connection.h"
#include "services/archive.h"
#include "submit/package_check.h"
#include "support/startup_fixture.h"

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

using Measured = bench::ChildRun;

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Work of an examinee: documents that deflate well and pictures or packed files that do not.
void FillExamineeFolder(const fs::path& folder, int files, std::uint64_t totalBytes) {
    std::mt19937_64 random(14);
    const std::string words = "答题 文档 表格 公式 exam answer sheet value paragraph ";
    const std::uint64_t average = totalBytes / static_cast<std::uint64_t>(files);
    std::uniform_int_distribution<std::uint64_t> size(average / 10, average * 19 / 10);
    std::string bytes;
    for (int i = 0; i < files; ++i) {
        bytes.resize(size(random));
        if (i % 2 == 0) {
            for (std::size_t at = 0; at < bytes.size(); ++at) {
                bytes[at] = words[(at * 7 + random() % 3) % words.size()];
            }
        } else {
            for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
                const std::uint64_t value = random();
                std::memcpy(bytes.data() + at, &value, 8);
            }
        }
        test::WriteFile(folder / ("题" + std::to_string(i % 20)) / ("文件" + std::to_string(i) + ".dat"),
                        bytes);
    }
}

void AnswerQuestions(db::Connection& answers, int count) {
    answers.BeginTransaction();
    answers.Execute("delete from Tresults");
    for (int q = 1; q <= count; ++q) {
        answers.Execute(
            "insert into Tresults (fiid, Q_no, Fitype, Done_s, Q_flag, stu_ans) values (?, ?, 0, '1', '0', "
            "?)",
            {std::int64_t{q}, std::int64_t{q}, std::string(200, static_cast<char>('A' + q % 4))});
    }
    answers.Commit();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    test::StartupFixture fixture;
    if (fixture.Start() != app::StartupOutcome::LoginShown) {
        std::fprintf(stderr, "the prepared drive does not start\n");
        return 1;
    }
    app::ExamSession& session = *fixture.session;
    session.ExamineeId = "1001";
    session.ExamRoom = "101";
    session.LocalAddress = "10.0.0.7";
    FillExamineeFolder(session.StudentDir, 2000, 100'000'000);
    AnswerQuestions(*fixture.sessionDb->adocon(), 200);
    const std::string dirList = "考生文件夹|kexam_inf|";
    const fs::path drive = session.ExamDrive;
    const fs::path theirs = fixture.exam.root / "theirs.zip";
    const fs::path theirsOut = fixture.exam.root / "theirs-out";
    const fs::path scratch = console::ScratchFolder(session);
    const std::string password(ArchivePassword);

    struct Round {
        Measured ours, theirs;
    };
    std::vector<Round> results;
    for (int r = 0; r < rounds; ++r) {
        Round round;
        round.ours = bench::RunInChild([&] {
            app::AppContext context = fixture.Context();
            const console::ExportReport report = console::exportenv(context, dirList, "1001_bench_disk.zip");
            std::string result;
            submit::checkResultZipF(context, report.package, scratch, result);
            return report.written && result == "OK";
        });
        fs::remove_all(theirsOut);
        fs::remove(theirs);
        round.theirs = bench::RunInChild([&] {
            return Shell("cd " + Quote(drive.string()) + " && zip -q -r -P " + password + " " +
                         Quote(theirs.string()) + " 考生文件夹 kexam_inf") &&
                   Shell("unzip -q -P " + password + " " + Quote(theirs.string()) + " -d " +
                         Quote(theirsOut.string()));
        });
        std::printf("round %d: ours %.2f s (peak %.1f MB), zip -P + unzip -P %.2f s\n", r + 1,
                    round.ours.seconds, round.ours.PeakMb(), round.theirs.seconds);
        results.push_back(round);
    }
    std::sort(results.begin(), results.end(),
              [](const Round& a, const Round& b) { return a.ours.seconds < b.ours.seconds; });
    const Round& median = results[results.size() / 2];
    std::vector<double> theirTimes;
    double peak = 0;
    for (const Round& round : results) {
        theirTimes.push_back(round.theirs.seconds);
        peak = std::max(peak, round.ours.PeakMb());
    }
    std::sort(theirTimes.begin(), theirTimes.end());
    const double theirsMedian = theirTimes[theirTimes.size() / 2];
    std::printf("median: ours %.2f s, zip -P + unzip -P %.2f s, ratio %.2f (goal <= 1.00: %s)\n",
                median.ours.seconds, theirsMedian, median.ours.seconds / theirsMedian,
                median.ours.seconds <= theirsMedian ? "met" : "missed");
    std::printf("peak resident memory of the submission: %.1f MB (goal < 64 MB: %s)\n", peak,
                peak < 64 ? "met" : "missed");
    return 0;
}
