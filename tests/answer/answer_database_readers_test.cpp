// Other processes open the live answer database during an exam (the database shell with the exam's key, as
// a backup program or an administrator would); the client, a process of its own, keeps storing answers and
// is then killed. Every answer its window showed and the last remaining time it stored are in the file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/package_tools.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* Key = "ktrvbmwq";

// True when process pid holds a shared record lock on file: the lock that tells other connections the
// database has a reader, so that none of them may checkpoint and remove the log.
bool HoldsReadLock(qint64 pid, const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return false;
    }
    const std::string inode = ":" + std::to_string(status.st_ino);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, owner, device;
        fields >> number >> kind >> advisory >> mode >> owner >> device;
        if (kind == "POSIX" && mode == "READ" && owner == std::to_string(pid) && device.ends_with(inode)) {
            return true;
        }
    }
    return false;
}

class AnswerDatabaseReaders : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HasProgram("sqlcipher")) {
            GTEST_SKIP() << "the sqlcipher shell is the outside reader";
        }
        client.start(ANSWER_CLIENT_DRIVER, {});
        ASSERT_TRUE(client.waitForStarted(10000));
        const std::string first = Reply();
        ASSERT_TRUE(first.starts_with("database ")) << first;
        database = first.substr(9);
    }
    void TearDown() override {
        client.kill();
        client.waitForFinished(10000);
        if (!database.empty()) {
            std::error_code ignored;
            fs::remove_all(database.parent_path().parent_path().parent_path(), ignored);
        }
    }

    std::string Reply() {
        while (!client.canReadLine()) {
            if (!client.waitForReadyRead(60000)) {
                return "no reply";
            }
        }
        return client.readLine().trimmed().toStdString();
    }
    std::string Command(const std::string& line) {
        client.write((line + "\n").c_str());
        return Reply();
    }

    // The database shell opens the file, reads it and closes it again.
    void ReadFromOutside(const std::string& when) {
        EXPECT_NE(SqlcipherQuery(database, Key, "SELECT count(*) FROM Tresults"), "") << when;
        EXPECT_TRUE(HoldsReadLock(client.processId(), database)) << "the client's reader lock, " << when;
    }

    QProcess client;
    fs::path database;
};

TEST_F(AnswerDatabaseReaders, AnswersStoredAfterOutsideReadsSurviveAKilledClient) {
    ReadFromOutside("after the login");
    std::vector<std::string> shown;
    std::string remaining;
    const auto answer = [&](int blank, const std::string& text) {
        const std::string reply = Command("answer 3 " + std::to_string(blank) + " " + text);
        ASSERT_EQ(reply, "shown " + text);
        shown.push_back(text);
    };
    const auto checkpoint = [&] {
        const std::string reply = Command("checkpoint");
        ASSERT_TRUE(reply.starts_with("remaining ")) << reply;
        remaining = reply.substr(10);
    };

    answer(0, "alpha");
    ReadFromOutside("after an answer");
    ASSERT_EQ(Command("reopen"), "done");
    ReadFromOutside("after the database was opened again");
    checkpoint();
    ReadFromOutside("after a clock checkpoint");
    answer(1, "beta");
    ASSERT_EQ(Command("backup"), "done");
    ReadFromOutside("after the answer backup");
    answer(2, "gamma");
    checkpoint();

    client.kill();
    ASSERT_TRUE(client.waitForFinished(10000));
    const std::string answers = SqlcipherQuery(database, Key, "SELECT stu_ans FROM Tresults WHERE Q_no=3");
    for (const std::string& text : shown) {
        EXPECT_NE(answers.find(text), std::string::npos) << text << " is lost: " << answers;
    }
    EXPECT_EQ(SqlcipherQuery(database, Key, "SELECT examusetime FROM Texamconf"), remaining + "\n");
}

}  // namespace
}  // namespace vantrel::test
