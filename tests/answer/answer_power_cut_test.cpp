// A power cut at any moment loses no stored answer. The answer window's stores run one by one on the live
// answer database, opened as the client opens it, through a VFS that can produce the disk as a power cut
// would leave it: after every acknowledged store, and at random moments inside stores, answer backups and
// the closing of the database. Each cut image is reopened with SQLCipher (the recovery of a start after
// the cut) and must hold every acknowledged answer, nothing that was never stored, and pass the engine's
// integrity check.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "answer/answer_store.h"
#include "db/connection.h"
#include "db/query.h"
#include "support/db_fixture.h"
#include "support/power_cut_vfs.h"
#include "support/temp_dir.h"

namespace vantrel::answer {
namespace {

namespace fs = std::filesystem;

constexpr int kQuestions = 30;  // Q_no 1001..1030: choice 1001..1010, text 1011..1020, the rest flag only
constexpr int kStores = 150;
constexpr int kBackupEvery = 40;
constexpr double kCutInside = 0.25;  // chance of a cut after each disk operation inside a store
constexpr unsigned kSeed = 15150;

// What Tresults holds, by question: "Done_s|Q_flag|stu_ans".
using Rows = std::map<int, std::string>;

std::string RowText(const AnswerRow& row) {
    return std::string(row.answered ? "1" : "0") + "|" + (row.flagged ? "1" : "0") + "|" +
           (row.answer ? *row.answer : "<null>");
}

// One change of the examinee, applied both to the expected rows and, through the answer store, to the
// window's live view.
struct Change {
    enum class Kind { Choice, Text, Flag } kind;
    int qno;
    std::optional<std::string> text;
    bool flag = false;

    void Apply(std::map<int, AnswerRow>& rows) const {
        AnswerRow& row = rows[qno];
        switch (kind) {
            case Kind::Choice:
                row.answered = text.has_value();
                row.answer = text;
                break;
            case Kind::Text:
                row.answered = true;
                row.answer = text;
                break;
            case Kind::Flag:
                row.flagged = flag;
                break;
        }
    }
    void Store(db::Query& table) const {
        switch (kind) {
            case Kind::Choice:
                StoreAnswer(table, qno, text);
                break;
            case Kind::Text:
                StoreTextAnswer(table, qno, *text);
                break;
            case Kind::Flag:
                StoreDoubtFlag(table, qno, flag);
                break;
        }
    }
};

// A random change like those of an examinee: choices picked and cleared, text typed key by key (also
// Chinese), doubt flags set and cleared.
Change NextChange(std::mt19937& random, const std::map<int, AnswerRow>& rows) {
    static const std::vector<std::string> keys = {"a", "b", " ", "电", "脑", "\n", "7"};
    static const std::vector<std::optional<std::string>> choices = {"A", "B", "C", "D", "AC", std::nullopt};
    const int qno = 1001 + std::uniform_int_distribution<int>(0, kQuestions - 1)(random);
    if (qno > 1020 || std::bernoulli_distribution(0.15)(random)) {
        return {Change::Kind::Flag, qno, {}, !rows.at(qno).flagged};
    }
    if (qno <= 1010) {
        return {Change::Kind::Choice, qno, choices[random() % choices.size()]};
    }
    const std::string typed = rows.at(qno).answer.value_or("");
    return {Change::Kind::Text, qno, typed + keys[random() % keys.size()]};
}

Rows Expected(const std::map<int, AnswerRow>& rows) {
    Rows expected;
    for (const auto& [qno, row] : rows) {
        expected[qno] = RowText(row);
    }
    return expected;
}

// The rows of Tresults in a database of the connection ("main" or an attached one), read straight from
// the engine; an error becomes the text of the only row 0.
Rows ReadRows(sqlite3* handle, const std::string& schema) {
    const std::string sql = "select Q_no, Done_s, Q_flag, stu_ans from " + schema + ".Tresults";
    sqlite3_stmt* statement = nullptr;
    Rows rows;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return {{0, sqlite3_errmsg(handle)}};
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto text = [&](int column) {
            const auto* value = sqlite3_column_text(statement, column);
            return value != nullptr ? std::string(reinterpret_cast<const char*>(value))
                                    : std::string("<null>");
        };
        rows[sqlite3_column_int(statement, 0)] = text(1) + "|" + text(2) + "|" + text(3);
    }
    if (rc != SQLITE_DONE) {
        rows = {{0, sqlite3_errmsg(handle)}};
    }
    sqlite3_finalize(statement);
    return rows;
}

std::string IntegrityCheck(sqlite3* handle, const std::string& schema) {
    const std::string sql = "PRAGMA " + schema + ".integrity_check";
    sqlite3_stmt* statement = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
    } else {
        result = sqlite3_errmsg(handle);
    }
    sqlite3_finalize(statement);
    return result;
}

// The disk after one cut, and what it may hold: the acknowledged rows, or, for a cut inside a store, the
// rows after that store too.
struct CutPoint {
    test::DiskImage image;
    Rows acknowledged;
    std::optional<Rows> inFlight;
    std::string where;
};

class AnswerPowerCutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(live.parent_path());
        test::AddPaperRows(*test::CreateAnswerDb(live), kQuestions);
        fs::copy_file(live, dir / "reference");
        // One keyed connection whose key opens every image (they are all the same database).
        reference = db::Connection::Open(dir / "reference", test::kDbPassword);
        for (int qno = 1001; qno <= 1000 + kQuestions; ++qno) {
            rows[qno] = AnswerRow{};
        }
    }

    // Reopens the image of a cut: most through an attachment to the reference connection, every tenth as
    // the client's next start opens its answer database.
    void Check(const CutPoint& cut, int number) {
        const fs::path folder = dir / "after-cut";
        test::PowerCutVfs::WriteImage(cut.image, folder);
        Rows found;
        std::string integrity;
        if (number % 10 == 0) {
            auto reopened =
                db::Connection::Open(folder / "vtexampaperdb", test::kDbPassword, db::Journal::WriteAheadLog);
            found = ReadRows(reopened->Handle(), "main");
            integrity = IntegrityCheck(reopened->Handle(), "main");
        } else {
            reference->Execute("ATTACH DATABASE ? AS cut", {(folder / "vtexampaperdb").string()});
            reference->Execute("PRAGMA cut.synchronous=OFF");  // a scratch image needs no syncs
            found = ReadRows(reference->Handle(), "cut");
            integrity = IntegrityCheck(reference->Handle(), "cut");
            reference->Execute("DETACH DATABASE cut");
        }
        const bool expected = found == cut.acknowledged || (cut.inFlight && found == *cut.inFlight);
        EXPECT_TRUE(expected) << "cut " << number << " " << cut.where << " (seed " << kSeed << ")";
        EXPECT_EQ(integrity, "ok") << "cut " << number << " " << cut.where;
        ++checked;
    }

    void CheckPending() {
        for (const CutPoint& cut : pending) {
            Check(cut, checked);
        }
        pending.clear();
    }

    test::TempDir dir;
    const fs::path live = dir / "kexam_inf" / "vtexampaperdb";
    std::shared_ptr<db::Connection> reference;
    std::map<int, AnswerRow> rows;
    std::vector<CutPoint> pending;
    int checked = 0;
};

TEST_F(AnswerPowerCutTest, EveryAcknowledgedAnswerSurvivesACut) {
    std::mt19937 random(kSeed);
    std::bernoulli_distribution cutInside(kCutInside);
    std::bernoulli_distribution torn(0.5);
    test::PowerCutVfs vfs(live.parent_path());
    std::optional<Rows> inFlight;
    std::string where = "opening";
    vfs.OnDiskOperation([&] {
        if (cutInside(random)) {
            pending.push_back({vfs.Cut(random, torn(random)), Expected(rows), inFlight, "inside " + where});
        }
    });

    auto connection = db::Connection::Open(live, test::kDbPassword, db::Journal::WriteAheadLog);
    db::Query table(connection);
    table.OpenTable("Tresults", "fiid ASC");
    for (int store = 1; store <= kStores; ++store) {
        const Change change = NextChange(random, rows);
        auto after = rows;
        change.Apply(after);
        inFlight = Expected(after);
        where = "store " + std::to_string(store);
        change.Store(table);
        rows = after;
        inFlight.reset();
        pending.push_back({vfs.Cut(random, torn(random)), Expected(rows), std::nullopt, "after " + where});
        if (store % kBackupEvery == 0) {
            // The answer backup copies the live database (its checkpoint moves the log into the file).
            where = "backup after store " + std::to_string(store);
            const fs::path backup = dir / "backup" / "vtexampaperdb";
            fs::create_directories(backup.parent_path());
            connection->SnapshotTo(backup);
            reference->Execute("ATTACH DATABASE ? AS backup", {backup.string()});
            EXPECT_EQ(ReadRows(reference->Handle(), "backup"), Expected(rows)) << where;
            reference->Execute("DETACH DATABASE backup");
        }
        CheckPending();
    }
    where = "closing";
    table.Close();
    connection->Close();
    pending.push_back({vfs.Cut(random, torn(random)), Expected(rows), std::nullopt, "after closing"});
    CheckPending();
    RecordProperty("cuts", checked);
}

}  // namespace
}  // namespace vantrel::answer
