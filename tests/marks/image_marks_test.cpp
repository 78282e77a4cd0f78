/*
 * Tests the marks put into examinees' files: InjectInfoToBMP hides a mark in the lowest bits of a
 * bitmap's pixel bytes. addMask marks each listed file of a folder by its extension and returns
 * the ones it could not write. addMaskRec stores the list enciphered so the next start of the
 * client reads it back. ReadBitmapMarkOf and ReadMarkBytes decode the bits so the tests can
 * compare marks byte for byte.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

#include "marks/InjectInfoToBMPUnit.h"
#include "marks/image_marks.h"
#include "prepare/bitmap.h"
#include "services/text_cipher.h"
#include "support/bitmap_mark_reader.h"
#include "support/startup_fixture.h"
#include "support/temp_dir.h"

// The process environment, handed to posix_spawn so the child runs with the test's own.
extern char** environ;

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// The mark text of the examinee " 1001 " / "张三 ": trimmed ticket number and name.
const std::string kMark = "1001张三";

// Seeded so each run gives the same bytes; seed 1 makes the reference image and seed 7 the images
// of the cases.
std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(engine() & 0xFFU);
    }
    return bytes;
}

TEST(InjectInfoToBMP, ReaderFindsTheMarkInTheParityOfThePixelBytes) {
    std::string bitmap = prepare::MakeBitmap(40, 30, [](int x, int y) {
        return prepare::Rgb{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 13),
                            static_cast<std::uint8_t>(x ^ y)};
    });
    const std::string original = bitmap;
    ASSERT_TRUE(marks::InjectInfoToBMP(bitmap, kMark));

    const ReadBitmapMark mark = ReadBitmapMarkOf(bitmap, kMark.size());
    EXPECT_EQ(mark.magic, "LSBLHL");
    EXPECT_EQ(mark.length, static_cast<std::int32_t>(kMark.size()));
    EXPECT_EQ(mark.text, kMark);
    EXPECT_TRUE(mark.zeroAroundText);
    EXPECT_EQ(bitmap.size(), original.size());
    EXPECT_EQ(bitmap.substr(0, 54), original.substr(0, 54)) << "the headers are never touched";
    for (std::size_t i = 54; i < bitmap.size(); ++i) {
        // OR-ing with 1 sets bit 0 in both bytes, so any difference in a higher bit fails.
        ASSERT_EQ(bitmap[i] | 1, original[i] | 1) << "only the lowest bit may change, byte " << i;
    }
    // Carrier bytes end where the mark ends; the rest of the pixel data stays as it was.
    const std::size_t end = 54 + marks::BitmapMarkCarrierBytes(kMark.size());
    EXPECT_EQ(bitmap.substr(end), original.substr(end)) << "nothing after the mark changes";
}

// Capacity (size - 54) div 8 must exceed the text; the group of eight bytes that would reach the end of the
// data is never written, so a tight image gets a cut mark.
TEST(InjectInfoToBMP, CapacityEdges) {
    const std::size_t n = kMark.size();
    const std::size_t full = n + 12;  // mark bytes of a whole mark
    struct Case {
        const char* what;
        std::size_t size;
        bool result;
        // Mark bytes actually written: capacity is (size - 54) / 8 groups, and a group that would
        // reach the end of the data is skipped. For 54 + 8 * (n + 1) bytes the capacity is n + 1
        // and the last group touches the end, so n are written. 54 + 8 * full + 3 leaves three
        // bytes after group full, so all full groups go in.
        std::size_t groupsWritten;
    } cases[] = {
        {"no pixel bytes", 54, false, 0},
        {"smaller than a header", 20, false, 0},
        {"capacity equal to the text", 54 + 8 * n, false, 0},
        {"capacity one more than the text", 54 + 8 * (n + 1), true, n},
        {"capacity exactly the whole mark", 54 + 8 * full, true, full - 1},
        {"whole mark and a few bytes", 54 + 8 * full + 3, true, full},
        {"whole mark and one more group", 54 + 8 * (full + 1), true, full},
    };
    // The mark bytes of an image with two spare groups serve as the whole mark that each cut mark
    // must start with.
    const std::string expected = ReadMarkBytes(
        [&] {
            std::string roomy = RandomBytes(54 + 8 * (full + 2), 1);
            marks::InjectInfoToBMP(roomy, kMark);
            return roomy;
        }(),
        full);
    for (const Case& c : cases) {
        const std::string original = RandomBytes(c.size, 7);
        std::string bitmap = original;
        EXPECT_EQ(marks::InjectInfoToBMP(bitmap, kMark), c.result) << c.what;
        ASSERT_EQ(bitmap.size(), original.size()) << c.what;
        // min keeps the bound inside images shorter than a header.
        const std::size_t written = std::min(c.size, 54 + 8 * c.groupsWritten);
        EXPECT_EQ(bitmap.substr(written), original.substr(written)) << c.what;
        if (c.groupsWritten > 0) {
            EXPECT_EQ(ReadMarkBytes(bitmap, c.groupsWritten), expected.substr(0, c.groupsWritten)) << c.what;
        }
    }
}

class AddMaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session_.ExamineeId = " 1001 ";
        session_.ExamineeName = "张三 ";
    }
    fs::path File(const std::string& name) const { return dir_.path() / name; }
    TempDir dir_;
    app::ExamSession session_;
};

TEST_F(AddMaskTest, MarksByLowerCasedExtension) {
    const std::string bitmap = prepare::MakeBitmap(16, 16, [](int x, int y) {
        return prepare::Rgb{static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16), 0};
    });
    WriteFile(File("pic.BMP"), bitmap);
    WriteFile(File("photo.JPG"), "jpeg bytes");
    WriteFile(File("shot.jpeg"), "jpeg bytes");
    WriteFile(File("notes.txt"), "hello\r\n");
    WriteFile(File("README"), "plain");
    WriteFile(File("sub/deep.doc"), "doc");
    WriteFile(File("tail.txt"), "not listed");

    // The extension is lower-cased, so pic.BMP gets the hidden mark while both JPEG files stay
    // unchanged. README, a missing file and a backslashed subfolder name are handled without
    // adding to the result.
    const auto unmarked = marks::addMask(
        session_, "pic.BMP|photo.JPG|shot.jpeg|notes.txt|README|gone.txt|sub\\deep.doc|tail.txt",
        dir_.path());
    EXPECT_TRUE(unmarked.empty());

    EXPECT_EQ(ReadBitmapMarkOf(ReadFile(File("pic.BMP")), kMark.size()).text, kMark);
    EXPECT_EQ(ReadFile(File("photo.JPG")), "jpeg bytes");
    EXPECT_EQ(ReadFile(File("shot.jpeg")), "jpeg bytes");
    // Two line breaks, then the enciphered mark between asterisks, then a closing line break: 4 +
    // 1 + n + 1 + 2 = n + 8 bytes, so the cipher keeps the length of its text.
    const std::string line = "\r\n\r\n*" + WordKeyEncryptText(kMark, 62814) + "*\r\n";
    EXPECT_EQ(line.size(), kMark.size() + 8);
    EXPECT_EQ(ReadFile(File("notes.txt")), "hello\r\n" + line);
    EXPECT_EQ(ReadFile(File("README")), "plain" + line);
    EXPECT_EQ(ReadFile(File("sub/deep.doc")), "doc" + line);
    EXPECT_EQ(ReadFile(File("tail.txt")), "not listed") << "a name after the last \"|\" is not listed";
    EXPECT_FALSE(fs::exists(File("gone.txt")));
    EXPECT_TRUE(marks::addMask(session_, "", dir_.path()).empty());
}

TEST_F(AddMaskTest, FileThatCannotBeOpenedForAppendingDoesNotStopTheOthers) {
    // A program that is running cannot be opened for writing, whoever asks.
    const fs::path program = File("tool.exe");
    fs::copy_file("/bin/sleep", program);
    WriteFile(File("notes.txt"), "hello");
    const char* argv[] = {program.c_str(), "30", nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // Waits up to 500 times 10 ms until the child's /proc entry shows it runs the copied program;
    // before then the copy is not yet busy.
    for (int i = 0; i < 500 && fs::read_symlink("/proc/" + std::to_string(child) + "/exe") != program; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Where writing is still allowed the case cannot be made, so the test stops the child and is
    // skipped.
    const int probe = ::open(program.c_str(), O_WRONLY | O_APPEND);
    if (probe >= 0) {
        ::close(probe);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        GTEST_SKIP() << "this system lets a running program be written to";
    }

    const auto unmarked = marks::addMask(session_, "tool.exe|notes.txt|", dir_.path());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // Only tool.exe is reported, with a reason, while notes.txt after it still gets its line.
    ASSERT_EQ(unmarked.size(), 1U);
    EXPECT_EQ(unmarked[0].name, "tool.exe");
    EXPECT_FALSE(unmarked[0].reason.empty());
    EXPECT_EQ(ReadFile(File("notes.txt")), "hello" + marks::AppendedMarkLine(kMark));
    const std::string message = marks::UnmarkedFilesMessage(unmarked);
    EXPECT_NE(message.find("tool.exe"), std::string::npos);
    EXPECT_EQ(message.find("notes.txt"), std::string::npos);
}

TEST_F(AddMaskTest, NamesOutsideTheFolderAreRefusedNotWritten) {
    WriteFile(dir_.path().parent_path() / (dir_.path().filename().string() + "-outside.txt"), "outside");
    const std::string escaping = "../" + dir_.path().filename().string() + "-outside.txt";
    // A name climbing out with ../ and an absolute path are both reported and neither is written.
    const auto unmarked = marks::addMask(session_, escaping + "|/etc/hostname|", dir_.path());
    ASSERT_EQ(unmarked.size(), 2U);
    EXPECT_EQ(unmarked[0].name, escaping);
    EXPECT_EQ(ReadFile(dir_.path().parent_path() / (dir_.path().filename().string() + "-outside.txt")),
              "outside");
    // The file lies beside the temporary folder, so the test removes it itself.
    fs::remove(dir_.path().parent_path() / (dir_.path().filename().string() + "-outside.txt"));
}

// The stored list comes back at the next start of the client.
TEST(AddMaskRec, StartUpReadsTheStoredListBack) {
    StartupFixture fixture;
    ASSERT_EQ(fixture.Start(), app::StartupOutcome::LoginShown);
    const std::string list = "pic.bmp|notes.txt|";
    marks::addMaskRec(fixture.sessionDb->adocon(), fixture.session->TextCipherKey, list);

    db::Query row(fixture.sessionDb->adocon());
    row.Open("select * from Texamconf");
    // The stored info column must not show the list in plain text.
    EXPECT_EQ(row.FieldByName("info").AsString().find("notes"), std::string::npos) << "stored enciphered";
    row.Close();

    // NewProcess stands for a later client process; its Start must restore MaskFileList from the
    // stored row.
    fixture.NewProcess();
    ASSERT_EQ(fixture.Start(), app::StartupOutcome::LoginShown);
    EXPECT_EQ(fixture.session->MaskFileList, list);
}

}  // namespace
}  // namespace vantrel::test
