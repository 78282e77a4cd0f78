// A stored answer must be in the one database file the moment Post returns: a copy of the file alone holds
// it, and a process killed right after the post loses nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "db/db_error.h"
#include "db/query.h"
#include "support/db_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::db {
namespace {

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

std::string StoredAnswer(const std::filesystem::path& file, std::int64_t question) {
    Query query(Connection::Open(file, test::kDbPassword));
    query.Open("select stu_ans from Tresults where Q_no=? and Done_s='1'", {question});
    return query.RecordCount() == 1 ? query.FieldByName("stu_ans").AsString() : "<not stored>";
}

TEST(AnswerDurabilityTest, CopyOfTheFileAloneHoldsThePost) {
    test::TempDir dir;
    const auto file = dir / "kexam_inf" / "vtexampaperdb";
    std::filesystem::create_directories(file.parent_path());
    auto connection = test::CreateAnswerDb(file);
    test::AddPaperRows(*connection, 20);

    StoreAnswer(connection, 1007, "B");
    // Copied while the connection is still open, as a backup taken at that moment would be.
    const auto copy = dir / "copy" / "vtexampaperdb";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(file, copy);
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        EXPECT_FALSE(std::filesystem::exists(file.string() + suffix)) << suffix;
    }
    EXPECT_EQ(StoredAnswer(copy, 1007), "B");
}

TEST(AnswerDurabilityTest, KilledProcessLosesNoPostedAnswer) {
    test::TempDir dir;
    const auto file = dir / "vtexampaperdb";
    test::AddPaperRows(*test::CreateAnswerDb(file), 20);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child has its own connection and dies the instant the post returns.
        try {
            StoreAnswer(Connection::Open(file, test::kDbPassword), 1012, "ABD");
        } catch (...) {
            ::_exit(3);
        }
        ::kill(::getpid(), SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(StoredAnswer(file, 1012), "ABD");
}

}  // namespace
}  // namespace vantrel::db
