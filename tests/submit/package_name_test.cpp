/*
 * Tests the naming helpers for answer packages. Each name part replaces '.' and ':' with their
 * full-width forms wherever they occur. A session name that is blank or empty becomes 单机, and a
 * '/' in the time becomes '-'. The disk and backup names then join the parts with underscores.
 */
#include "submit/package_name.h"

#include <gtest/gtest.h>

namespace vantrel::submit {
namespace {

TEST(PackageNameTest, NamePartsReplaceEveryOccurrence) {
    struct Case {
        std::string sessionName, address, time;
        std::string sessionPart, addressPart, timePart;
    };
    const Case cases[] = {
        {"第一场", "192.168.1.20", "2026-12-12 09:05:07", "第一场", "192．168．1．20",
         "2026-12-12 09：05：07"},
        {"   ", "10.0.0.7", "2026/12/1 9:05:07", "单机", "10．0．0．7", "2026-12-1 9：05：07"},
        {"", "", "", "单机", "", ""},
        {" 晚场 ", "::1", "12/31/2026 23:59:59", " 晚场 ", "::1", "12-31-2026 23：59：59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionNamePart(c.sessionName), c.sessionPart) << c.sessionName;
        EXPECT_EQ(AddressNamePart(c.address), c.addressPart) << c.address;
        EXPECT_EQ(TimeNamePart(c.time), c.timePart) << c.time;
    }
}

TEST(PackageNameTest, DiskAndBackupPackagesJoinTheParts) {
    app::ExamSession s;
    s.ExamineeId = "1001";
    s.SessionName = " ";
    s.ExamRoom = "101";
    s.LocalAddress = "10.0.0.7";
    const std::string time = SubmissionTimeText(46368.5);  // 2026-12-12 12:00:00
    EXPECT_EQ(time, "2026-12-12 12:00:00");
    // Only the disk name carries the room 101; the backup name goes straight from the session part
    // to the address.
    EXPECT_EQ(DiskPackageName(s, time), "1001_单机_101_10．0．0．7_2026-12-12 12：00：00_disk.zip");
    EXPECT_EQ(BackupPackageName(s, time), "1001_单机_10．0．0．7_2026-12-12 12：00：00_backup.zip");
}

}  // namespace
}  // namespace vantrel::submit
