/*
 * Tests the package-name helpers in three steps: each name part on its own, the disk and backup
 * names built from the parts, and free texts that could turn a name into a path or make it too
 * long. The cases show how each part treats its input: blank session names become 单机, dots in
 * addresses and colons in times turn into full-width forms, and slashes in dates become dashes.
 */
#include "transfer/package_name.h"

#include <gtest/gtest.h>

#include <QString>

namespace vantrel::submit {
namespace {

TEST(PackageNameTest, NamePartsReplaceEveryOccurrence) {
    struct Case {
        std::string sessionName, address, time;
        std::string sessionPart, addressPart, timePart;
    };
    // " 晚场 " keeps its blanks while "   " becomes 单机, so only an all-blank name is replaced. "::1"
    // keeps its colons, while the colons of a time are changed.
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
    // The fraction .5 of a day is the 12 hours in 12:00:00.
    const std::string time = SubmissionTimeText(46368.5);  // 2026-12-12 12:00:00
    EXPECT_EQ(time, "2026-12-12 12:00:00");
    // The disk name holds the room 101 and the backup name leaves it out.
    EXPECT_EQ(DiskPackageName(s, time), "1001_单机_101_10．0．0．7_2026-12-12 12：00：00_disk.zip");
    EXPECT_EQ(BackupPackageName(s, time), "1001_单机_10．0．0．7_2026-12-12 12：00：00_backup.zip");
}

TEST(PackageNameTest, FreeTextsNeverMakeThePackageNameAPathOrTooLong) {
    app::ExamSession s;
    s.ExamineeId = "1001";
    s.LocalAddress = "192.168.1.20";
    const std::string time = "2026-12-12 09:05:07";
    s.SessionName = "上午/1";
    // "/" and "\" become full-width characters, so the ".." that remains sits inside a single file
    // name.
    s.ExamRoom = "..\\A101";
    EXPECT_EQ(DiskPackageName(s, time),
              "1001_上午／1_..＼A101_192．168．1．20_2026-12-12 09：05：07_disk.zip");
    EXPECT_EQ(BackupPackageName(s, time), "1001_上午／1_192．168．1．20_2026-12-12 09：05：07_backup.zip");

    // Sixty copies of "考场" are 120 characters, or 360 UTF-8 bytes, for each field, well over the
    // 200-byte cap.
    std::string longText;
    for (int i = 0; i < 60; ++i) {
        longText += "考场";
    }
    s.SessionName = longText;
    s.ExamRoom = longText;
    for (const std::string& name : {DiskPackageName(s, time), BackupPackageName(s, time)}) {
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), 200U);
        EXPECT_TRUE(name.starts_with("1001_考场"));
        EXPECT_TRUE(name.ends_with("_192．168．1．20_2026-12-12 09：05：07_disk.zip") ||
                    name.ends_with("_192．168．1．20_2026-12-12 09：05：07_backup.zip"));
        // A cut inside a multi-byte sequence would not survive the round trip through QString
        // unchanged.
        EXPECT_TRUE(QString::fromUtf8(name.c_str()).toUtf8().toStdString() == name)
            << "cut inside a character";
    }
    // find and rfind differ only when "_考场" occurs twice, so the room field survives the
    // shortening.
    EXPECT_NE(DiskPackageName(s, time).find("_考场"), DiskPackageName(s, time).rfind("_考场"))
        << "the room keeps a part of its own";
}

}  // namespace
}  // namespace vantrel::submit
