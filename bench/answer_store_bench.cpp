// Latency of storing one answer (locate the question's row, edit, set two fields, post) on an answer
// database opened the way the client opens it, against one 4 KB write and sync of a plain file in the same
// folder (the cost of the one disk sync a durable store cannot avoid) and a bare prepared insert on a keyed
// file with the same settings. All three run in turns in the same run, so they see the same disk load.
// Goal: store p50 at most 2x the sync p50, store p99 at most 3x the sync p99.
//
// Usage: answer_store_bench [folder] [stores]
// The folder should be on the disk the exam runs from: on a memory file system (often /tmp) syncs cost
// nothing and the figures say little. Default: a temporary folder below the current folder.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/db_error.h"
#include "db/query.h"
#include "support/db_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using vantrel::db::Connection;
using vantrel::db::Query;

constexpr int kQuestions = 200;
constexpr int kWarmUp = 20;

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    double mean = 0;
};

Figures Summarise(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    Figures figures;
    const auto at = [&](double share) {
        return micros[std::min(micros.size() - 1,
                               static_cast<std::size_t>(share * static_cast<double>(micros.size())))];
    };
    figures.p50 = at(0.50);
    figures.p99 = at(0.99);
    figures.max = micros.back();
    double sum = 0;
    for (double m : micros) {
        sum += m;
    }
    figures.mean = sum / static_cast<double>(micros.size());
    return figures;
}

void Print(const char* what, const Figures& f) {
    std::printf("%-46s p50 %9.1f us  p99 %9.1f us  mean %9.1f us  max %9.1f us\n", what, f.p50, f.p99, f.mean,
                f.max);
}

double MicrosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// One answer stored through the data-access layer as the answer window does it: locate the question's row
// in the table sorted by position, edit, set two fields, post. The database is prepared as a template and
// then opened as the client opens the examinee's answer database.
class AnswerStore {
  public:
    explicit AnswerStore(const std::filesystem::path& file)
        : connection_(Prepared(file)), table_(connection_) {
        table_.OpenTable("Tresults", "fiid ASC");
    }

    void Store(int i) {
        if (!table_.Locate("Q_no", std::int64_t{1001 + (i * 37) % kQuestions})) {
            throw vantrel::db::DbError("question not found");
        }
        table_.Edit();
        table_.SetField("Done_s", std::string("1"));
        table_.SetField("stu_ans", "answer " + std::to_string(i));
        table_.Post();
    }

  private:
    static std::shared_ptr<Connection> Prepared(const std::filesystem::path& file) {
        vantrel::test::AddPaperRows(*vantrel::test::CreateAnswerDb(file), kQuestions);
        return Connection::Open(file, vantrel::test::kDbPassword, vantrel::db::Journal::WriteAheadLog);
    }

    std::shared_ptr<Connection> connection_;
    Query table_;
};

// One 4 KB write at the start of a plain file and its sync.
class SyncedWrite {
  public:
    explicit SyncedWrite(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)), block_(4096, 'x') {
        if (fd_ < 0) {
            throw std::runtime_error("cannot create " + file.string());
        }
    }
    ~SyncedWrite() { ::close(fd_); }
    SyncedWrite(const SyncedWrite&) = delete;
    SyncedWrite& operator=(const SyncedWrite&) = delete;

    void Store(int i) {
        block_[0] = static_cast<char>('a' + i % 26);
        if (::pwrite(fd_, block_.data(), block_.size(), 0) != static_cast<ssize_t>(block_.size()) ||
            ::fsync(fd_) != 0) {
            throw std::runtime_error("4 KB write and sync failed");
        }
    }

  private:
    int fd_;
    std::string block_;
};

// One prepared insert per store, straight on the engine, on a keyed file opened the same way.
class BareInsert {
  public:
    explicit BareInsert(const std::filesystem::path& file) : connection_(Prepared(file)) {
        if (sqlite3_prepare_v2(connection_->Handle(), "INSERT INTO answers VALUES (?, ?)", -1, &insert_,
                               nullptr) != SQLITE_OK) {
            throw vantrel::db::DbError("cannot prepare the insert");
        }
    }
    ~BareInsert() { sqlite3_finalize(insert_); }
    BareInsert(const BareInsert&) = delete;
    BareInsert& operator=(const BareInsert&) = delete;

    void Store(int i) {
        const std::string answer = "answer " + std::to_string(i);
        sqlite3_bind_int64(insert_, 1, i);
        sqlite3_bind_text(insert_, 2, answer.c_str(), -1, nullptr);  // kept until the step
        const int rc = sqlite3_step(insert_);
        sqlite3_reset(insert_);
        if (rc != SQLITE_DONE) {
            throw vantrel::db::DbError("insert failed");
        }
    }

  private:
    static std::shared_ptr<Connection> Prepared(const std::filesystem::path& file) {
        Connection::Create(file, vantrel::test::kDbPassword)
            ->Execute("CREATE TABLE answers (q INTEGER, a TEXT)");
        return Connection::Open(file, vantrel::test::kDbPassword, vantrel::db::Journal::WriteAheadLog);
    }

    std::shared_ptr<Connection> connection_;
    sqlite3_stmt* insert_ = nullptr;
};

// Runs the three kinds of store in turns, so that all see the same disk load.
void Compare(const std::filesystem::path& folder, int stores) {
    AnswerStore answers(folder / "vtexampaperdb");
    SyncedWrite sync(folder / "synced-4k");
    BareInsert bare(folder / "bare");
    std::vector<double> answerMicros;
    std::vector<double> syncMicros;
    std::vector<double> bareMicros;
    for (int i = 0; i < kWarmUp + stores; ++i) {
        auto start = Clock::now();
        answers.Store(i);
        const double answerTime = MicrosSince(start);
        start = Clock::now();
        sync.Store(i);
        const double syncTime = MicrosSince(start);
        start = Clock::now();
        bare.Store(i);
        const double bareTime = MicrosSince(start);
        if (i >= kWarmUp) {
            answerMicros.push_back(answerTime);
            syncMicros.push_back(syncTime);
            bareMicros.push_back(bareTime);
        }
    }
    const Figures answer = Summarise(answerMicros);
    const Figures synced = Summarise(syncMicros);
    Print("store one answer (as the client opens it)", answer);
    Print("one 4 KB write and sync", synced);
    Print("bare prepared insert (same settings)", Summarise(bareMicros));
    std::printf("store / sync: p50 %.2fx (goal <= 2x), p99 %.2fx (goal <= 3x)\n", answer.p50 / synced.p50,
                answer.p99 / synced.p99);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path base =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path();
    const int stores = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    const std::filesystem::path folder = base / ("answer_store_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct statfs fs {};
    ::statfs(folder.c_str(), &fs);
    std::printf("folder %s (file system type 0x%lx), %d stores on a %d-question paper\n", folder.c_str(),
                static_cast<unsigned long>(fs.f_type), stores, kQuestions);
    int status = 0;
    try {
        Compare(folder, stores);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    std::filesystem::remove_all(folder);
    return status;
}
