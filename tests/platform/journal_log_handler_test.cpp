// The client's log: with its structured values in the system journal where one runs, otherwise on
// standard error, one line per message with the same values.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <QProcess>
#include <QUuid>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/journal_log_handler.h"
#include "platform/log_categories.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// What the code run wrote to standard error.
template <typename Run>
std::string StandardErrorOf(Run run) {
    // Output goes to a file in a temporary folder. stderr is flushed first so that earlier
    // buffered text does not land in the capture.
    TempDir dir;
    const fs::path file = dir.path() / "stderr";
    std::fflush(stderr);
    // The real stderr is duplicated so it can be put back once run() returns.
    const int saved = ::dup(STDERR_FILENO);
    const int captured = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(captured, STDERR_FILENO);
    run();
    // Flushed again before restoring, so all that run() wrote reaches the file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(captured);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class JournalLogHandler : public ::testing::Test {
  protected:
    // The handler and the logged value are process-wide, so each test resets them to keep the next
    // test's output clean.
    ~JournalLogHandler() override {
        qInstallMessageHandler(nullptr);
        platform::SetLoggedTicket({});
    }
};

TEST_F(JournalLogHandler, WithoutAJournalEveryMessageIsOneLineWithItsValues) {
    platform::InstallLogHandler(platform::LogSink::StandardError);
    const std::string text = StandardErrorOf([] {
        qCWarning(platform::lcCompanion, "dropped a malformed packet from the companion");
        // Set after the first message, so only the later messages carry it.
        platform::SetLoggedTicket("1001");
        const platform::LogFields fields({{"event", "time.changed"}, {"minutes", "+10"}});
        {
            // Values pushed in an inner scope are appended after the outer ones and vanish when
            // that scope ends, as the third expected line shows.
            const platform::LogFields inner(std::vector<platform::LogField>{{"sender", "uid 0 (root)"}});
            qCInfo(platform::lcClock, "time.changed by=console");
        }
        qCInfo(platform::lcClock, "after the inner values");
    });
    // Each line is "vantrel: ", then the message, then the active values in brackets in the order
    // they were set. A message with no values has no brackets.
    EXPECT_EQ(text,
              "vantrel: dropped a malformed packet from the companion\n"
              "vantrel: time.changed by=console [ticket=1001 event=time.changed minutes=+10 sender=uid 0 "
              "(root)]\n"
              "vantrel: after the inner values [ticket=1001 event=time.changed minutes=+10]\n");
    // Journal field names are upper-cased, dashes become underscores, and VANTREL_ is prefixed:
    // tries-left becomes VANTREL_TRIES_LEFT.
    EXPECT_EQ(platform::JournalFieldName("tries-left"), "VANTREL_TRIES_LEFT");
    EXPECT_EQ(platform::JournalFieldName("event"), "VANTREL_EVENT");
}

TEST_F(JournalLogHandler, WhereAJournalRunsTheValuesAreFieldsOfTheirOwn) {
    // Runs only where the code sees a journal and journalctl answers.
    if (!platform::JournalRuns() || QProcess::execute("journalctl", {"--version"}) != 0) {
        GTEST_SKIP() << "no system journal runs here; the values are checked on standard error";
    }
    // A fresh random mark lets the query find this one message among whatever else the journal
    // holds.
    const std::string mark = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    platform::InstallLogHandler(platform::LogSink::Journal);
    platform::SetLoggedTicket("1001");
    {
        const platform::LogFields fields({{"event", "journal-test"}, {"mark", mark}});
        qCInfo(platform::lcConsole, "journal test");
    }
    std::string found;
    // The journal may store the entry a little later, so the query is repeated up to 50 times, 100
    // ms apart.
    for (int attempt = 0; attempt < 50 && found.empty(); ++attempt) {
        QProcess journal;
        journal.start("journalctl", {"-o", "export", "VANTREL_MARK=" + QString::fromStdString(mark)});
        journal.waitForFinished(5000);
        found = journal.readAllStandardOutput().toStdString();
        if (found.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_NE(found.find("VANTREL_TICKET=1001"), std::string::npos) << found;
    EXPECT_NE(found.find("VANTREL_EVENT=journal-test"), std::string::npos) << found;
    EXPECT_NE(found.find("VANTREL_CATEGORY=vantrel.console"), std::string::npos) << found;
    // qCInfo maps to journal priority 6, and the logging category becomes a field of its own.
    EXPECT_NE(found.find("PRIORITY=6"), std::string::npos) << found;
}

}  // namespace
}  // namespace vantrel::test
