#include "services/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "services/date_time.h"
#include "services/file_io.h"
#include "services/service_error.h"
#include "support/temp_dir.h"

namespace vantrel {
namespace {

using test::TempDir;
using test::WriteFile;

// Runs a test in a fixed time zone, so local-time conversions are checked against known values.
class LocalZone {
  public:
    explicit LocalZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
            hadZone_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone() {
        if (hadZone_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

  private:
    std::string saved_;
    bool hadZone_ = false;
};

// 2024-03-05 14:30:15.250 as a date-time value: day 45356 after 1899-12-30.
constexpr double kMarch5At143015 = 45356 + (14 * 3600 + 30 * 60 + 15.25) / 86400;
// The same instant in UTC (06:30:15.250), as seconds since 1970 and as a file time.
constexpr std::time_t kMarch5UtcSeconds = 1709620215;
constexpr std::int64_t kMarch5FileTime = 133540938152500000;

// Settings kept behind a link (the program folder's drive settings point into /etc) are written through the
// link, keeping its target's permissions; a name near the file-name limit still gets its temporary name.
TEST(WriteFileReplacing, WritesThroughALinkKeepsPermissionsAndTakesLongNames) {
    test::TempDir dir;
    const std::filesystem::path target = dir / "etc" / "path.ini";
    test::WriteFile(target, "old");
    ::chmod(target.c_str(), 0664);
    std::filesystem::create_directories(dir / "program");
    std::filesystem::create_symlink(target, dir / "program" / "path.ini");

    WriteFileReplacing(dir / "program" / "path.ini", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "program" / "path.ini"));
    EXPECT_EQ(test::ReadFile(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664U);

    std::string longName;
    while (longName.size() < 240) {
        longName += "考";
    }
    longName += ".doc";
    WriteFileReplacing(dir / longName, "document");
    CopyFileReplacing(dir / longName, dir / "program" / longName);
    EXPECT_EQ(test::ReadFile(dir / "program" / longName), "document");
}

TEST(MatchesWildcard, FollowsWindowsRules) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        {"report.doc", "*.*", true},
        {"README", "*.*", true},
        {".hidden", "*.*", true},
        {"report.doc", "*.DOC", true},
        {"report.docx", "*.doc", false},
        {"Report.doc", "r?port.doc", true},
        {"rport.doc", "r?port.doc", false},
        {"VTEXAMCTRLDB", "vtexamctrldb", true},
        {"a", "a.*", true},
        {"ab", "a.*", false},
        {"考生文件夹", "考?文件夹", true},
        {"sub/a.doc", "*.doc", true},
        {"", "*", true},
        {"x", "", false},
        {"abcabd", "*abd", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesWildcard(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
    }
}

TEST(CountFilesTree, AddsMatchingFilesOfAllSubfoldersToTheCounter) {
    TempDir dir;
    WriteFile(dir / "a.txt", "1");
    WriteFile(dir / "b.doc", "2");
    WriteFile(dir / "sub/c.txt", "3");
    WriteFile(dir / "sub/deeper/.d.TXT", "4");
    std::filesystem::create_directories(dir / "empty");

    FileCounter = 0;
    EXPECT_EQ(CountFilesTree(dir.path().string(), "*.*", -1), 4);
    // The counter is never reset by the count itself: a second count adds to the first.
    EXPECT_EQ(CountFilesTree(dir.path().string(), "*.txt", -1), 7);
    EXPECT_EQ(FileCounter, 7);
    FileCounter = 0;
    EXPECT_EQ(CountFilesTree((dir / "missing").string(), "*.*", -1), 0);
}

TEST(FileWriteTime, IsTheLocalTimeOfTheLastWriteWithMilliseconds) {
    LocalZone zone("CST-8");
    TempDir dir;
    WriteFile(dir / "f.txt", "x");
    const timespec times[2] = {{kMarch5UtcSeconds, 250'000'000}, {kMarch5UtcSeconds, 250'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f.txt").c_str(), times, 0), 0);

    EXPECT_NEAR(FileWriteTime(dir / "f.txt"), kMarch5At143015, 1e-9);
    EXPECT_THROW(FileWriteTime(dir / "missing.txt"), ServiceError);
}

TEST(FileTimeToLocalDateTime, ConvertsUtcFileTimeToLocalTime) {
    LocalZone zone("CST-8");
    EXPECT_NEAR(FileTimeToLocalDateTime(kMarch5FileTime), kMarch5At143015, 1e-9);
}

TEST(DateTime, ConvertsBothWaysAndFormats) {
    LocalZone zone("CST-8");
    const auto instant =
        std::chrono::system_clock::from_time_t(kMarch5UtcSeconds) + std::chrono::milliseconds{250};
    EXPECT_NEAR(DateTimeFromSystemTime(instant), kMarch5At143015, 1e-9);
    EXPECT_EQ(SystemTimeFromDateTime(kMarch5At143015), instant);
    EXPECT_EQ(FormatDateTime(kMarch5At143015), "2024-03-05 14:30:15");
    // Before the day zero the time of day still counts forward: -1.25 is 06:00 on the day before.
    EXPECT_EQ(FormatDateTime(-1.25), "1899-12-29 06:00:00");
    EXPECT_EQ(FormatDateTime(0.9999999999), "1899-12-31 00:00:00");
}

}  // namespace
}  // namespace vantrel
