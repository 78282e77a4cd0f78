// The audit trail file: lines a person reads, appended whole, and nothing earlier lost to a process killed
// while it appends or to a disk that fills up.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "services/audit_trail.h"
#include "services/file_io.h"
#include "services/service_error.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so the tests can compare exact contents, including any
// trailing partial line that ReadAuditTrail leaves out.
std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AuditLine, EveryEntryIsOneReadableLineThatReadsBack) {
    const struct {
        const char* what;
        AuditEntry entry;
        const char* line;
    } cases[] = {
        {"values in order",
         {"2025-03-01 09:30:12", "time.changed", {{"by", "console"}, {"minutes", "+10"}}},
         "2025-03-01 09:30:12\ttime.changed\tby=console\tminutes=+10\n"},
        {"no values", {"2025-03-01 09:30:12", "session.ended", {}}, "2025-03-01 09:30:12\tsession.ended\n"},
        {"tabs and line breaks inside a value stay on the line",
         {"2025-03-01 09:30:12", "warning.shown", {{"text", "交卷\r\n完成\t！"}}},
         "2025-03-01 09:30:12\twarning.shown\ttext=交卷  完成 ！\n"},
        {"an equals sign inside a value",
         {"2025-03-01 09:30:12", "answer.store-failed", {{"error", "a=b"}}},
         "2025-03-01 09:30:12\tanswer.store-failed\terror=a=b\n"},
    };
    // Each case pins the exact formatted text, then parses it back; only the count of values is
    // compared, because tabs and line breaks inside a value come out as spaces and do not read
    // back as they went in.
    for (const auto& c : cases) {
        const std::string line = FormatAuditLine(c.entry);
        EXPECT_EQ(line, c.line) << c.what;
        // The trailing newline is cut off first, since ParseAuditLine is given a single line
        // without its terminator.
        const auto back = ParseAuditLine(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->event, c.entry.event) << c.what;
        EXPECT_EQ(back->values.size(), c.entry.values.size()) << c.what;
    }
    // A line with no event, whether empty or only a timestamp, does not parse.
    EXPECT_FALSE(ParseAuditLine(""));
    EXPECT_FALSE(ParseAuditLine("2025-03-01 09:30:12"));
}

TEST(AuditTrail, AppendsToWhatIsThereAndLeavesATornLastLineOut) {
    TempDir dir;
    const fs::path trail = dir.path() / "trail.log";
    // A trail that does not exist yet reads as no entries rather than as an error.
    EXPECT_TRUE(ReadAuditTrail(trail).empty()) << "no file is an empty trail";
    AppendAuditLine(trail, FormatAuditLine({"2025-03-01 09:00:00", "startup", {{"version", "6.1.0"}}}));
    AppendAuditLine(trail, FormatAuditLine({"2025-03-01 09:01:00", "login.accepted", {{"ticket", "1001"}}}));
    {
        // Adds a line with no newline, as a writer stopped partway through a line would leave it.
        std::ofstream torn(trail, std::ios::app | std::ios::binary);
        torn << "2025-03-01 09:02:00\thandin.sta";
    }
    // Only the two lines that end in a newline come back; the torn third one is dropped.
    const std::vector<AuditEntry> entries = ReadAuditTrail(trail);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].event, "startup");
    EXPECT_EQ(entries[1].Value("ticket"), "1001");
    // The trail file must be created without write permission for others.
    EXPECT_EQ(fs::status(trail).permissions() & fs::perms::others_write, fs::perms::none);
}

// A disk that fills up in the middle of a line: the part written is taken back, so that the next line does
// not run into it, and the failure is raised.
TEST(AuditTrail, ALineThatDoesNotFitIsTakenBack) {
    TempDir dir;
    const fs::path trail = dir.path() / "trail.log";
    const std::string first = FormatAuditLine({"2025-03-01 09:00:00", "startup", {}});
    AppendAuditLine(trail, first);
    {
        // Lets the file grow only 10 bytes past the first line, so the much longer second line can
        // be written only in part.
        FileSizeLimit limit(first.size() + 10);
        EXPECT_THROW(AppendAuditLine(trail, FormatAuditLine({"2025-03-01 09:00:01",
                                                             "login.accepted",
                                                             {{"ticket", "1001"}, {"name", "张三"}}})),
                     ServiceError);
    }
    // Nothing of the failed line is left behind: the file holds exactly the first line.
    EXPECT_EQ(FileText(trail), first);
    // Once the limit is gone, a new append works, and its line follows the first one whole.
    AppendAuditLine(trail, FormatAuditLine({"2025-03-01 09:00:02", "session.ended", {}}));
    ASSERT_EQ(ReadAuditTrail(trail).size(), 2u);
    EXPECT_EQ(ReadAuditTrail(trail)[1].event, "session.ended");
}

// A process killed with SIGKILL while it appends loses at most the line it was writing: every earlier line
// is whole, in order, and reads back.
TEST(AuditTrail, AKilledWriterNeverCorruptsEarlierLines) {
    TempDir dir;
    const fs::path trail = dir.path() / "trail.log";
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child appends numbered lines of varying length and stays in this loop until it is
    // killed.
    if (writer == 0) {
        for (int n = 0;; ++n) {
            AppendAuditLine(
                trail,
                FormatAuditLine({"2025-03-01 09:00:00",
                                 "event",
                                 {{"n", std::to_string(n)}, {"padding", std::string(200 + n % 300, 'x')}}}));
        }
    }
    // Waits until about 20000 bytes are written, so that many lines exist before the kill, but for
    // no more than 20 seconds; passing missing keeps exists from throwing before the child has
    // created the file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code missing;
    while ((!fs::exists(trail, missing) || fs::file_size(trail) < 20000) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);

    const std::string text = FileText(trail);
    const std::size_t lastEnd = text.rfind('\n');
    ASSERT_NE(lastEnd, std::string::npos);
    // A full line is at most about 545 bytes (a 19-byte timestamp, the event, n and up to 499
    // padding characters), so a tail longer than 600 bytes after the last newline would mean more
    // than one line was torn.
    EXPECT_LE(text.size() - lastEnd - 1, 600u) << "at most the line being written is incomplete";
    const std::vector<AuditEntry> entries = ReadAuditTrail(trail);
    ASSERT_GT(entries.size(), 10u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(entries[i].event, "event") << "line " << i;
        // Entry i must carry n equal to i, so no line was lost, doubled or reordered.
        ASSERT_EQ(entries[i].Value("n"), std::to_string(i)) << "line " << i;
        ASSERT_EQ(entries[i].Value("padding"), std::string(200 + i % 300, 'x')) << "line " << i;
    }
    // Matching the raw newline count to the entry count shows that every newline-terminated line
    // parsed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(entries.size()))
        << "every complete line reads as an entry";
}

}  // namespace
}  // namespace vantrel::test
