// The room's live copy of the answers, on a 200-question answer database opened the way the client opens
// it:
//  1. the snapshot: its half on the window's thread (checkpoint, copy, header switch) and its half on the
//     worker (sync, rename), in ms;
//  2. storing one answer (locate, edit, post) while the worker half of a snapshot and the companion's copy
//     into the collection folder run beside it, against one 4 KB write and sync of a plain file (goal:
//     store p99 at most 3x the sync p99, as for every store);
//  3. the pipeline from a stored answer to its copy proven in the collection folder: the wait for the next
//     copy (answers at random times, copies at most every spacing, looked for every look interval) plus
//     the measured cost of snapshot and proof (goal: p99 at most 10 s);
//  4. the examinee's files: a 100 MB examinee folder packed on the worker as the client packs it for the
//     room, the companion's proof of the package, and storing one answer while the packing runs.
//
// Usage: live_copy_bench [folder] [rounds]
// The folder should be on the disk the exam runs from (syncs on a memory file system cost nothing).

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "examinee_folder.h"
#include "live_copy_store.h"
#include "platform/unique_fd.h"
#include "submit/live_answer_copy.h"
#include "submit/live_files_package.h"
#include "support/db_fixture.h"
#include "support/startup_fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vantrel::db::Connection;

constexpr int kQuestions = 200;

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

void Print(const char* what, const std::vector<double>& ms) {
    std::printf("%-52s p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms\n", what, Percentile(ms, 0.5),
                Percentile(ms, 0.99), Percentile(ms, 1.0));
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Store(vantrel::db::Query& table, int i) {
    table.Locate("Q_no", std::int64_t{1001 + (i * 37) % kQuestions});
    table.Edit();
    table.SetField("Done_s", std::string("1"));
    table.SetField("stu_ans", "answer " + std::to_string(i));
    table.Post();
}

double SyncedWrite(int fd) {
    static const std::string block(4096, 'x');
    const auto start = Clock::now();
    if (::pwrite(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size()) ||
        ::fsync(fd) != 0) {
        std::perror("sync");
        std::exit(1);
    }
    return MsSince(start);
}

}  // namespace

// 4: the examinee's files packed for the room, as the client's worker packs them.
void FilesPackage(const fs::path& folder, int rounds) {
    vantrel::test::StartupFixture fixture;
    if (fixture.Start() != vantrel::app::StartupOutcome::LoginShown) {
        std::fprintf(stderr, "the prepared drive does not start\n");
        std::exit(1);
    }
    vantrel::app::ExamSession& session = *fixture.session;
    session.ExamineeId = "1001";
    const std::uint64_t bytes = vantrel::bench::FillExamineeFolder(
        session.StudentDir, vantrel::bench::FolderMix::Examinee, 2000, 100'000'000);
    std::printf("examinee folder (examinee mix): 2000 files, %.1f MB\n", static_cast<double>(bytes) / 1e6);
    const auto connection = fixture.sessionDb->adocon();
    vantrel::db::Query table(connection);
    table.OpenTable("Tresults", "fiid ASC");
    const fs::path snapshot = folder / "files-snapshot.db";
    connection->SnapshotTo(snapshot);
    std::vector<double> pack, proof, stores;
    for (int r = 0; r < rounds; ++r) {
        const vantrel::app::AppContext context = fixture.Context();
        vantrel::submit::LiveFilesPackage package(context, folder / "files");
        fs::create_directories(folder / "files");
        std::atomic<bool> done{false};
        fs::path packed;
        double packMs = 0;
        std::jthread worker([&] {
            const auto start = Clock::now();
            packed = package.Pack(snapshot);
            packMs = MsSince(start);
            done = true;
        });
        table.First();
        for (int i = 0; !done; ++i) {
            const auto start = Clock::now();
            table.Edit();
            table.SetField("stu_ans", "typed while packing " + std::to_string(i));
            table.Post();
            stores.push_back(MsSince(start));
        }
        worker.join();
        pack.push_back(packMs);
        const auto proving = Clock::now();
        const vantrel::platform::UniqueFd file(::open(packed.c_str(), O_RDONLY | O_CLOEXEC));
        vantrel::qorvane::StoreLiveFiles(file.get(), "1001", package.Name(), folder / "room");
        proof.push_back(MsSince(proving));
        std::printf("  round %d: package %.1f MB\n", r + 1, static_cast<double>(fs::file_size(packed)) / 1e6);
        fs::remove(packed);
    }
    Print("files package packed on the worker", pack);
    Print("companion's copy and proof of the package", proof);
    Print("store one answer while the files are packed", stores);
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    const int rounds = argc > 2 ? std::max(10, std::atoi(argv[2])) : 100;
    const fs::path folder = base / ("live_copy_bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "room");
    const fs::path database = folder / "answers.db";
    vantrel::test::AddPaperRows(*vantrel::test::CreateAnswerDb(database), kQuestions);
    const auto connection =
        Connection::Open(database, vantrel::test::kDbPassword, vantrel::db::Journal::WriteAheadLog);
    vantrel::db::Query table(connection);
    table.OpenTable("Tresults", "fiid ASC");
    const vantrel::platform::UniqueFd plain(
        ::open((folder / "plain").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    std::printf("answer database %d questions, %s; %d rounds\n", kQuestions, folder.c_str(), rounds);

    // 1 and the cost of a whole copy.
    std::vector<double> stage, finish, proof, whole;
    for (int i = 0; i < rounds; ++i) {
        Store(table, i);
        const auto start = Clock::now();
        auto staged = connection->StageSnapshot(folder / "snapshot.db");
        stage.push_back(MsSince(start));
        const auto worker = Clock::now();
        staged.Finish();
        finish.push_back(MsSince(worker));
        const auto proving = Clock::now();
        const vantrel::platform::UniqueFd snapshot(
            ::open((folder / "snapshot.db").c_str(), O_RDONLY | O_CLOEXEC));
        vantrel::qorvane::StoreLiveAnswers(snapshot.get(), "1001", folder / "room");
        proof.push_back(MsSince(proving));
        whole.push_back(MsSince(start));
    }
    std::printf("snapshot file %ju bytes\n",
                static_cast<std::uintmax_t>(fs::file_size(folder / "snapshot.db")));
    Print("snapshot, window-thread half (checkpoint, copy)", stage);
    Print("snapshot, worker half (sync, rename)", finish);
    Print("companion's copy and proof into the room folder", proof);
    Print("whole copy: snapshot to proven", whole);

    // 2: stores while the worker half and the companion's copy run beside them, against plain syncs.
    std::vector<double> quiet, busy, syncs;
    for (int i = 0; i < rounds * 2; ++i) {
        syncs.push_back(SyncedWrite(plain.get()));
        auto start = Clock::now();
        Store(table, i);
        quiet.push_back(MsSince(start));
    }
    for (int i = 0; i < rounds; ++i) {
        auto staged =
            std::make_shared<Connection::StagedSnapshot>(connection->StageSnapshot(folder / "snapshot.db"));
        std::atomic<bool> done{false};
        std::jthread worker([&, staged] {
            staged->Finish();
            const vantrel::platform::UniqueFd snapshot(
                ::open((folder / "snapshot.db").c_str(), O_RDONLY | O_CLOEXEC));
            vantrel::qorvane::StoreLiveAnswers(snapshot.get(), "1001", folder / "room");
            done = true;
        });
        for (int j = 0; !done || j < 2; ++j) {
            const auto start = Clock::now();
            Store(table, i * 7 + j);
            busy.push_back(MsSince(start));
        }
    }
    Print("4 KB write and sync of a plain file", syncs);
    Print("store one answer, no copy running", quiet);
    Print("store one answer while a copy runs", busy);
    std::printf("store p99 while copying / sync p99 = %.2f (goal <= 3)\n",
                Percentile(busy, 0.99) / Percentile(syncs, 0.99));

    // 3: answers at random times; the next look after the spacing since the last copy takes the copy.
    const double spacing =
        std::chrono::duration<double, std::milli>(vantrel::submit::LiveCopySpacing).count();
    const double look = vantrel::submit::LiveCopyLookIntervalMs;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> phase(0, spacing + look);
    std::vector<double> latency;
    for (int i = 0; i < 10000; ++i) {
        // The worst case of the schedule: a copy began just before the answer when phase is small.
        const double sinceLastCopy = phase(random);
        const double wait =
            std::max(0.0, spacing - sinceLastCopy) + std::uniform_real_distribution<double>(0, look)(random);
        latency.push_back(wait + whole[static_cast<std::size_t>(i) % whole.size()]);
    }
    Print("stored answer to copy proven (busy typist)", latency);

    FilesPackage(folder, 3);
    fs::remove_all(folder);
    return 0;
}
