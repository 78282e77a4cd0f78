// The whole submission route on a prepared drive: the answer package of an examinee folder of about 100 MB
// in 2,000 files and an answer database of 200 answered questions (environment export with its descriptor,
// then the check by unpacking), next to `zip -P` + `unzip -P` of the same folders in the same run, for two
// mixes of files: what an examinee leaves, and half random bytes (see examinee_folder.h). Each side runs in
// a child process, so that its time and its peak resident memory are its own.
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
#include "db/connection.h"
#include "examinee_folder.h"
#include "services/archive.h"
#include "submit/package_check.h"
#include "support/startup_fixture.h"
#include "transfer/environment_export.h"

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

using Measured = bench::ChildRun;

// Succeeds only when std::system reports an exit status of zero, so a failing zip or unzip, or a
// missing shell, makes the reference side of the round report failure.
bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Wraps text in single quotes for the shell without escaping anything inside, so the quoted paths
// must not themselves hold a single quote.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Replaces every row of Tresults in one transaction with count answers, where fiid and Q_no are
// both q and the answer is 200 copies of one letter picked by q % 4 (q = 1 gives 'B', q = 4 gives
// 'A').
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
    // At least one round: a non-numeric argument makes atoi return 0, which std::max raises to 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    test::StartupFixture fixture;
    // Nothing is measured unless the prepared drive starts as far as the login screen.
    if (fixture.Start() != app::StartupOutcome::LoginShown) {
        std::fprintf(stderr, "the prepared drive does not start\n");
        return 1;
    }
    app::ExamSession& session = *fixture.session;
    // The same examinee, room and address serve every round of both mixes; the package name
    // 1001_bench_disk.zip uses the same examinee number.
    session.ExamineeId = "1001";
    session.ExamRoom = "101";
    session.LocalAddress = "10.0.0.7";
    AnswerQuestions(*fixture.sessionDb->adocon(), 200);
    // A '|'-terminated list of the same two folders that the zip command below packs, so both
    // sides work on the same files.
    const std::string dirList = "考生文件夹|kexam_inf|";
    const fs::path drive = session.ExamDrive;
    const fs::path theirs = fixture.exam.root / "theirs.zip";
    const fs::path theirsOut = fixture.exam.root / "theirs-out";
    const fs::path scratch = console::ScratchFolder(session);
    const std::string password(ArchivePassword);

    // Each mix starts from an emptied examinee folder, so files of the first mix never add to the
    // second.
    for (const bench::FolderMix mix : {bench::FolderMix::Examinee, bench::FolderMix::RandomHalf}) {
        fs::remove_all(session.StudentDir);
        const std::uint64_t bytes = bench::FillExamineeFolder(session.StudentDir, mix, 2000, 100'000'000);
        std::printf("examinee folder (%s mix): 2000 files, %.1f MB\n", bench::MixName(mix),
                    static_cast<double>(bytes) / 1e6);
        struct Round {
            Measured ours, theirs;
        };
        std::vector<Round> results;
        for (int r = 0; r < rounds; ++r) {
            Round round;
            // A round of ours counts as successful only when the export wrote its package and the
            // check of that package answered exactly "OK".
            round.ours = bench::RunInChild([&] {
                app::AppContext context = fixture.Context();
                const console::ExportReport report =
                    console::exportenv(context, dirList, "1001_bench_disk.zip");
                std::string result;
                submit::checkResultZipF(context, report.package, scratch, result);
                return report.written && result == "OK";
            });
            // The previous round's archive and output are removed first, because zip -r adds to an
            // existing archive and unzip would meet files already in place.
            fs::remove_all(theirsOut);
            fs::remove(theirs);
            round.theirs = bench::RunInChild([&] {
                return Shell("cd " + Quote(drive.string()) + " && zip -q -r -P " + password + " " +
                             Quote(theirs.string()) + " 考生文件夹 kexam_inf") &&
                       Shell("unzip -q -P " + password + " " + Quote(theirs.string()) + " -d " +
                             Quote(theirsOut.string()));
            });
            std::printf("  round %d: ours %.2f s (peak %.1f MB), zip -P + unzip -P %.2f s\n", r + 1,
                        round.ours.seconds, round.ours.PeakMb(), round.theirs.seconds);
            results.push_back(round);
        }
        // Rounds are ordered by our time, and the one at size/2 is the median: with 3 rounds that
        // is index 1, and with 4 rounds it is index 2, the upper middle.
        std::sort(results.begin(), results.end(),
                  [](const Round& a, const Round& b) { return a.ours.seconds < b.ours.seconds; });
        const Round& median = results[results.size() / 2];
        // The reference median comes from its own sorted times, so it may belong to a different
        // round than our median.
        std::vector<double> theirTimes;
        // Peak memory is the largest over all rounds, not the median round's, so one heavy round
        // decides whether the memory goal is met.
        double peak = 0;
        for (const Round& round : results) {
            theirTimes.push_back(round.theirs.seconds);
            peak = std::max(peak, round.ours.PeakMb());
        }
        std::sort(theirTimes.begin(), theirTimes.end());
        const double theirsMedian = theirTimes[theirTimes.size() / 2];
        // A ratio at or below 1 means ours was no slower: for example, 2.40 s against 3.00 s gives
        // 0.80 and "met".
        std::printf("  median (%s): ours %.2f s, zip -P + unzip -P %.2f s, ratio %.2f (goal <= 1.00: %s)\n",
                    bench::MixName(mix), median.ours.seconds, theirsMedian,
                    median.ours.seconds / theirsMedian,
                    median.ours.seconds <= theirsMedian ? "met" : "missed");
        std::printf("  peak resident memory of the submission: %.1f MB (goal < 64 MB: %s)\n", peak,
                    peak < 64 ? "met" : "missed");
    }
    return 0;
}
