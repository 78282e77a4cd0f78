/*
 * Checks Drives, the table that maps drive letters to native folders. Parse reads the table from a
 * semicolon-separated letter=folder string and Map sets one entry directly. FolderOf, NativePath
 * and TypeOf look up a path written in drive form. FromEnvironment combines HOME and
 * VANTREL_DRIVES, and each variable is set for one block through ScopedEnv. Lookups accept several
 * spellings of a drive but refuse any path that would leave the mapped folder.
 */
#include "platform/drives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

using std::filesystem::path;
using test::ScopedEnv;

TEST(Drives, ParseReadsLettersInAnyCaseAndSkipsMalformedEntriesWithAWarning) {
    std::vector<std::string> problems;
    // Spaces around entries are trimmed and a colon after the letter is accepted. Empty entries
    // between semicolons pass with no warning, which is why only five problems are expected. The
    // failures are a relative folder, no '=', no letter, two letters, and a backslash after the
    // colon.
    const Drives drives = Drives::Parse(
        " c=/srv/exam ; A:=/media/usb stick;;b=relative;Z;=/x;CD=/y;C:\\=/z;C=/srv/other ; ", &problems);
    EXPECT_EQ(drives.FolderOf("C:"), path("/srv/other"));  // the later entry wins
    EXPECT_EQ(drives.FolderOf("A:"), path("/media/usb stick"));
    // B was given only a relative folder, so it stays unmapped.
    for (const char* unmapped : {"B:", "Z:", "D:"}) {
        EXPECT_EQ(drives.FolderOf(unmapped), std::nullopt) << unmapped;
    }
    const std::vector<std::string> skipped = {"b=relative", "Z", "=/x", "CD=/y", "C:\\=/z"};
    ASSERT_EQ(problems.size(), skipped.size());
    for (std::size_t i = 0; i < skipped.size(); ++i) {
        // Each message names the variable and quotes the rejected entry exactly as written, in
        // input order.
        EXPECT_NE(problems[i].find("VANTREL_DRIVES"), std::string::npos);
        EXPECT_NE(problems[i].find("\"" + skipped[i] + "\""), std::string::npos) << problems[i];
    }
}

TEST(Drives, FolderOfAcceptsTheUsualSpellingsOfADrive) {
    Drives drives;
    drives.Map('c', "/srv/exam");
    // A drive is one letter in either case, optionally followed by a colon and then at most one
    // slash or backslash.
    for (const char* drive : {"C:", "c:", "C:\\", "c:/", "C", "c"}) {
        EXPECT_EQ(drives.FolderOf(drive), path("/srv/exam")) << drive;
    }
    // A path after the root, a second letter, a separator other than a colon, a digit, a doubled
    // backslash or an unmapped letter makes the string not a drive.
    for (const char* notADrive : {"", ":", "C:\\x", "CC", "C;", "1:", "C:\\\\", "B:"}) {
        EXPECT_EQ(drives.FolderOf(notADrive), std::nullopt) << notADrive;
    }
}

TEST(Drives, NativePathStaysInsideTheDriveFolder) {
    Drives drives;
    drives.Map('C', "/srv/exam");
    const struct {
        const char* windowsPath;
        std::optional<path> expected;
    } cases[] = {
        {"C:\\vtqsource\\vtrlqpaper.ZIP", path("/srv/exam/vtqsource/vtrlqpaper.ZIP")},
        {"c:/a//b/./考生文件夹", path("/srv/exam/a/b/考生文件夹")},
        {"C:", path("/srv/exam")},
        {"C:\\", path("/srv/exam")},
        {"C:name", path("/srv/exam/name")},
        {"C:\\a\\..\\..\\etc", std::nullopt},
        {"B:\\x", std::nullopt},
        {"\\x", std::nullopt},
        {"relative", std::nullopt},
    };
    // Either slash separates parts, and empty and '.' parts collapse. C:name with no root is still
    // taken inside the drive folder. In C:\a\..\..\etc, the first '..' returns to the root and the
    // second would climb above it, so no path results.
    for (const auto& c : cases) {
        EXPECT_EQ(drives.NativePath(c.windowsPath), c.expected) << c.windowsPath;
    }
}

TEST(Drives, TypeOfTellsFixedFoldersFromAbsentOnes) {
    const test::TempDir temp;
    test::WriteFile(temp / "file", "x");
    Drives drives;
    // C maps to an existing folder, D to a missing path and E to a plain file. Only C is Fixed; D,
    // E and the unmapped B are all NoRootDir.
    drives.Map('C', temp.path());
    drives.Map('D', temp / "missing");
    drives.Map('E', temp / "file");
    EXPECT_EQ(drives.TypeOf("C:\\"), DriveType::Fixed);
    EXPECT_EQ(drives.TypeOf("D:"), DriveType::NoRootDir);
    EXPECT_EQ(drives.TypeOf("E:"), DriveType::NoRootDir);
    EXPECT_EQ(drives.TypeOf("B:"), DriveType::NoRootDir);
    // Tried only where /dev/shm exists as a folder.
    if (std::filesystem::is_directory("/dev/shm")) {
        drives.Map('R', "/dev/shm");  // RAM-backed folders count as fixed disks
        EXPECT_EQ(drives.TypeOf("R:"), DriveType::Fixed);
    }
}

TEST(Drives, FromEnvironmentGivesCAFolderInTheHomeUnlessNamed) {
    const ScopedEnv home("HOME", "/home/examinee");
    {
        const ScopedEnv drivesVariable("VANTREL_DRIVES", nullptr);
        // Without VANTREL_DRIVES, C is the vantrel-drive folder under HOME.
        EXPECT_EQ(Drives::FromEnvironment().FolderOf("C:"), path("/home/examinee/vantrel-drive"));
    }
    {
        const ScopedEnv drivesVariable("VANTREL_DRIVES", "A=/media/usb");
        const Drives drives = Drives::FromEnvironment();
        // Naming other letters keeps the default C beside them.
        EXPECT_EQ(drives.FolderOf("C:"), path("/home/examinee/vantrel-drive"));
        EXPECT_EQ(drives.FolderOf("A:"), path("/media/usb"));
    }
    {
        const ScopedEnv drivesVariable("VANTREL_DRIVES", "C=/srv/exam;");
        // Naming C replaces the default; the trailing semicolon is an empty entry and adds
        // nothing.
        EXPECT_EQ(Drives::FromEnvironment().FolderOf("C:"), path("/srv/exam"));
    }
}

}  // namespace
}  // namespace vantrel::platform
