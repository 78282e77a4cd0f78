// A stored answer is durable the moment Post returns: the live answer database keeps it in its write-ahead
// log (one sync per answer), a process killed right after the post loses nothing, and every copy taken
// through SnapshotTo is one ordinary file that holds every committed answer, read back by the sqlcipher
// shell alone.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "db/db_error.h"
#include "db/query.h"
#include "support/db_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::db {
namespace {

namespace fs = std::filesystem;

// Stores an answer the way the answer window does.
void StoreAnswer(const std::shared_ptr<Connection>& connection, std::int64_t question,
                 const std::string& answer) {
    Query table(connection);
    table.OpenTable("Tresults", "fiid ASC");
    if (!table.Locate("Q_no", question)) {
        throw DbError("no question " + std::to_string(question));
    }
    table.Edit();
    table.SetField("Done_s", std::string("1"));
    table.SetField("stu_ans", answer);
    table.Post();
}

std::string StoredAnswer(const fs::path& file, std::int64_t question) {
    Query query(Connection::Open(file, test::kDbPassword));
    query.Open("select stu_ans from Tresults where Q_no=? and Done_s='1'", {question});
    return query.RecordCount() == 1 ? query.FieldByName("stu_ans").AsString() : "<not stored>";
}

std::string Pragma(const std::shared_ptr<Connection>& connection, const std::string& name) {
    Query query(connection);
    query.Open("PRAGMA " + name);
    return query.FieldByName(name).AsString();
}

// What the sqlcipher shell, given nothing but the file, prints for a script after the key.
std::string Shell(const fs::path& file, const std::string& script) {
    const fs::path input = file.parent_path() / "shell-input.sql";
    test::WriteFile(input, "PRAGMA key='" + std::string(test::kDbPassword) + "';\n" + script + "\n");
    const std::string command = "sqlcipher -batch '" + file.string() + "' < '" + input.string() + "' 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    fs::remove(input);
    return output;
}

// The names in a folder.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class AnswerDurabilityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(file.parent_path());
        test::AddPaperRows(*test::CreateAnswerDb(file), 20);
    }
    std::shared_ptr<Connection> OpenLive() {
        return Connection::Open(file, test::kDbPassword, Journal::WriteAheadLog);
    }
    std::uintmax_t LogSize() const {
        std::error_code missing;
        const auto size = fs::file_size(file.string() + "-wal", missing);
        return missing ? 0 : size;
    }

    test::TempDir dir;
    const fs::path file = dir / "kexam_inf" / "vtexampaperdb";
};

TEST_F(AnswerDurabilityTest, OnlyTheLiveAnswerDatabaseKeepsALog) {
    const fs::path other = dir / "VTEXAMINFODB.MDB";
    test::CreateDb(other, "CREATE TABLE t (a)")->Close();
    auto live = OpenLive();
    struct Case {
        const char* what;
        std::shared_ptr<Connection> connection;
        const char* journal;
        const char* synchronous;  // 2 FULL, 3 EXTRA
    };
    const Case cases[] = {
        {"live answer database", live, "wal", "2"},
        {"second connection to it", Connection::Open(file, test::kDbPassword), "wal", "2"},
        {"any other database", Connection::Open(other, test::kDbPassword), "delete", "3"},
        {"a new database (the preparation tool)", Connection::Create(dir / "template", test::kDbPassword),
         "delete", "3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pragma(c.connection, "journal_mode"), c.journal) << c.what;
        EXPECT_EQ(Pragma(c.connection, "synchronous"), c.synchronous) << c.what;
    }
}

// The log is given its usual size when the live database opens (a thousand pages), so that the commits
// that follow overwrite it in place; the zeros after the last commit are no obstacle to recovery.
TEST_F(AnswerDurabilityTest, KilledProcessLosesNoAnswerHeldInTheLog) {
    const std::uintmax_t usualLogSize = 32 + 1000 * (24 + std::stoull(Pragma(OpenLive(), "page_size")));
    const std::vector<std::pair<std::int64_t, std::string>> answers = {
        {1012, "ABD"}, {1003, "对"}, {1012, "AB"}};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child has its own connection and dies the instant the last post returns, the connection open.
        std::shared_ptr<Connection> live;
        try {
            live = OpenLive();
            if (LogSize() != usualLogSize) {
                ::_exit(5);
            }
            for (const auto& [question, answer] : answers) {
                StoreAnswer(live, question, answer);
            }
        } catch (...) {
            ::_exit(3);
        }
        ::kill(::getpid(), SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit code " << WEXITSTATUS(status) << " (5: log not reserved)";
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(LogSize(), usualLogSize) << "the commits grew the log instead of overwriting it";

    // The next start (or the console, with an ordinary connection) recovers the log.
    EXPECT_EQ(StoredAnswer(file, 1012), "AB");
    EXPECT_EQ(StoredAnswer(file, 1003), "对");
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check;"), "ok\n");
}

TEST_F(AnswerDurabilityTest, SnapshotIsOneOrdinaryFileWithEveryCommittedAnswer) {
    auto live = OpenLive();
    const fs::path copy = dir / "package" / "kexam_inf" / "vtexampaperdb";
    fs::create_directories(copy.parent_path());
    for (const auto& [question, answer] : {std::pair{1003, "A"}, std::pair{1007, "填空"}}) {
        StoreAnswer(live, question, answer);
        ASSERT_GT(LogSize(), 0u) << "the answer is in the log, not yet in the file";
        live->SnapshotTo(copy);
        // A copy taken again replaces the earlier one and holds the later answer too.
        EXPECT_EQ(Names(copy.parent_path()), std::vector<std::string>{"vtexampaperdb"});
        EXPECT_EQ(Shell(copy,
                        "PRAGMA journal_mode;\nselect Q_no, stu_ans from Tresults where Done_s='1';\n"
                        "PRAGMA integrity_check;"),
                  question == 1003 ? "delete\n1003|A\nok\n" : "delete\n1003|A\n1007|填空\nok\n");
    }
    // The live database goes on storing in its log, which has its space again after the checkpoint.
    EXPECT_GT(LogSize(), 32u * 1024);
    StoreAnswer(live, 1011, "C");
    EXPECT_EQ(Pragma(live, "journal_mode"), "wal");
    EXPECT_GT(LogSize(), 0u);
    EXPECT_EQ(StoredAnswer(file, 1011), "C");
}

TEST_F(AnswerDurabilityTest, FailedSnapshotLeavesTheDestination) {
    auto live = OpenLive();
    const fs::path folder = dir / "backup";
    const fs::path copy = folder / "vtexampaperdb";
    fs::create_directories(folder);
    test::WriteFile(copy, "earlier copy");
    StoreAnswer(live, 1001, "D");

    live->BeginTransaction();  // a copy taken inside a transaction could miss its work
    EXPECT_THROW(live->SnapshotTo(copy), DbError);
    live->Rollback();
    EXPECT_THROW(live->SnapshotTo(dir / "no such folder" / "vtexampaperdb"), DbError);

    EXPECT_EQ(test::ReadFile(copy), "earlier copy");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"vtexampaperdb"});
    EXPECT_EQ(StoredAnswer(file, 1001), "D");
}

TEST_F(AnswerDurabilityTest, ClosedAnswerDatabaseIsOneOrdinaryFile) {
    auto live = OpenLive();
    StoreAnswer(live, 1005, "B");
    {
        // Another connection still open: closing the live one neither waits nor disturbs it.
        auto other = Connection::Open(file, test::kDbPassword);
        live->Close();
        StoreAnswer(other, 1006, "A");
    }
    live = OpenLive();
    live->Close();
    EXPECT_EQ(Names(file.parent_path()), std::vector<std::string>{"vtexampaperdb"});
    EXPECT_EQ(Shell(file, "PRAGMA journal_mode;\nselect count(*) from Tresults where Done_s='1';"),
              "delete\n2\n");
    EXPECT_EQ(Pragma(OpenLive(), "journal_mode"), "wal");
}

}  // namespace
}  // namespace vantrel::db
