#include <gtest/gtest.h>

#include <QProcess>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/messenger.h"
#include "services/archive.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using platform::ClientMessage;
using platform::WindowMessage;

// The real companion program serving a drive whose paper store holds an answer package, talking to this
// test in the exam client's place.
class CompanionProgram : public ::testing::Test {
  protected:
    CompanionProgram() {
        MakePackage(package, "the examinee's work");
        fs::create_directories(collection);
        client = messenger.Register("Tksmainform", [this](const WindowMessage& m) { received.push_back(m); });
    }
    ~CompanionProgram() override {
        program.terminate();
        program.waitForFinished(5000);
    }

    // An answer package in the paper store holding an examinee's work.
    fs::path MakePackage(const std::string& name, const std::string& work) {
        const fs::path stage = drive.path() / "stage";
        WriteFile(stage / "考生文件夹" / "a.docx", work);
        WriteFile(stage / "kexam_inf" / "check.ini", "[Transfer]\n");
        fs::create_directories(store);
        ZipFolders(store / name, stage, "考生文件夹|kexam_inf|");
        return store / name;
    }

    void StartProgram() {
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QORVANE_PATH,
                      {"serve", "--collect", QString::fromStdString(collection.string()), "--drive",
                       QString::fromStdString(drive.path().string()), "--poll", "1"});
        ASSERT_TRUE(program.waitForStarted(5000));
    }

    // Starts the program as the room installs it: from the client's program folder, which holds the drive
    // settings "path.ini" (none when pathIni is empty), with the drive letters in the environment and no
    // exam drive on the command line.
    void StartInProgramFolder(const std::string& pathIni, const std::string& driveLetters) {
        const fs::path folder = share.path() / "program";
        fs::create_directories(folder);
        if (!pathIni.empty()) {
            WriteFile(folder / "path.ini", pathIni);
        }
        fs::copy_file(QORVANE_PATH, folder / "qorvane");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VANTREL_DRIVES", QString::fromStdString(driveLetters));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QString::fromStdString((folder / "qorvane").string()),
                      {"serve", "--collect", QString::fromStdString(collection.string()), "--poll", "1"});
        ASSERT_TRUE(program.waitForStarted(5000));
    }

    // Starts the program (StartProgram unless given another start) and lets it find this test as its exam
    // client; the companion's window, once it has reported online.
    std::optional<platform::WindowHandle> StartOnline(const std::function<void()>& start = {}) {
        if (start) {
            start();
        } else {
            StartProgram();
        }
        const auto companion = Await(24);
        if (!companion || !messenger.PostMessage(*companion, ClientMessage, client, 0) || !Await(18)) {
            ADD_FAILURE() << "no online companion: " << program.readAll().toStdString();
            return std::nullopt;
        }
        return companion;
    }

    // The collection folder holds exactly these files, each a copy of its package.
    void ExpectCollectionHolds(const std::vector<fs::path>& packages) {
        for (const fs::path& source : packages) {
            const fs::path delivered = collection / source.filename();
            ASSERT_TRUE(fs::exists(delivered)) << source.filename() << program.readAll().toStdString();
            EXPECT_TRUE(ReadFile(delivered) == ReadFile(source)) << source.filename() << " differs";
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(collection), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(packages.size()))
            << "nothing else, no temporary file";
    }

    // Waits for the next message whose command is lParam; its wParam.
    std::optional<std::uint64_t> Await(std::int64_t lParam) {
        std::optional<std::uint64_t> wParam;
        WaitFor([&] {
            for (auto it = received.begin(); it != received.end(); ++it) {
                if (it->msg == ClientMessage && it->lParam == lParam) {
                    wParam = it->wParam;
                    received.erase(it);
                    return true;
                }
            }
            return false;
        });
        return wParam;
    }

    TempDir runtime;
    ScopedEnv privateRuntime{"VANTREL_RUNTIME_DIR", runtime.path().c_str()};
    platform::Messenger messenger{runtime.path()};
    TempDir drive;
    fs::path store = drive.path() / "vtqsource";
    TempDir share;
    fs::path collection = share.path() / "collect";
    std::string package = "1001_单机_A_10．0．0．5_2026-12-12 9：00：00_disk.zip";
    platform::WindowHandle client = 0;
    std::vector<WindowMessage> received;
    QProcess program;
};

TEST_F(CompanionProgram, DeliversThePackageAndAnswersSuccess) {
    StartProgram();
    const auto companion = Await(24);
    ASSERT_TRUE(companion) << program.readAll().toStdString();
    ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 0));
    ASSERT_TRUE(Await(18)) << "a reachable collection folder is online";

    ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 4));
    ASSERT_TRUE(Await(20)) << program.readAll().toStdString();
    const fs::path delivered = collection / package;
    ASSERT_TRUE(fs::exists(delivered));
    EXPECT_EQ(ReadFile(delivered), ReadFile(store / package));
    QProcess unzip;
    unzip.start("unzip", {"-t", "-P", QString::fromUtf8(ArchivePassword.data(), ArchivePassword.size()),
                          QString::fromStdString(delivered.string())});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();
    EXPECT_EQ(std::distance(fs::directory_iterator(collection), fs::directory_iterator()), 1)
        << "no temporary file is left";

    program.terminate();
    EXPECT_TRUE(Await(23)) << "the companion says it is going away";
}

// The request names no package. Several examinees hand in on one workstation; an earlier one's package
// whose file time lies after the current one's (the clock was set back) must not stand in for it.
TEST_F(CompanionProgram, EveryPackageTheCollectionLacksIsDelivered) {
    const fs::path current = store / package;
    const fs::path earlier =
        MakePackage("1000_单机_A_10．0．0．5_2026-12-12 8：00：00_disk.zip", "earlier work");
    fs::last_write_time(earlier, fs::last_write_time(current) + std::chrono::hours(1));
    const auto companion = StartOnline();
    ASSERT_TRUE(companion);

    ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 4));
    EXPECT_TRUE(Await(20)) << program.readAll().toStdString();
    ExpectCollectionHolds({current, earlier});
}

// Without "--drive" the exam drive is the client's: the letter of "path.ini" beside the program (C: when
// there is none), the folder the environment gives that letter. Packages in another drive's paper store
// (here C:'s, delivered long ago) do not stand in for the examinee's.
TEST_F(CompanionProgram, FindsTheExamDriveAsTheClientDoes) {
    TempDir otherDrive;
    const fs::path old = otherDrive / "vtqsource" / "0999_单机_A_10．0．0．5_2026-12-11 9：00：00_disk.zip";
    WriteFile(old, "an old package");
    const std::string driveD = "C=" + otherDrive.path().string() + ";D=" + drive.path().string();
    struct Case {
        const char* what;
        std::string pathIni;
        std::string driveLetters;
    } cases[] = {
        {"the letter of path.ini", "[可写磁盘盘符]\n磁盘盘符=d:\n", driveD},
        {"no path.ini: C:", "", "C=" + drive.path().string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(collection);
        fs::create_directories(collection);
        WriteFile(collection / old.filename(), "an old package");
        fs::remove_all(share.path() / "program");
        received.clear();
        const auto companion = StartOnline([&] { StartInProgramFolder(c.pathIni, c.driveLetters); });
        ASSERT_TRUE(companion);

        ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 4));
        EXPECT_TRUE(Await(20)) << program.readAll().toStdString();
        ASSERT_TRUE(fs::exists(collection / package)) << program.readAll().toStdString();
        EXPECT_TRUE(ReadFile(collection / package) == ReadFile(store / package));
        program.terminate();
        program.waitForFinished(5000);
    }
}

TEST_F(CompanionProgram, APackageThatCannotBeDeliveredGivesFailureButTheOthersArrive) {
    const fs::path current = store / package;
    // A broken copy under the current package's name, left by an earlier attempt, is not a delivery.
    WriteFile(collection / package, ReadFile(current).substr(0, 100));
    WriteFile(store / "1002_单机_A_10．0．0．5_2026-12-12 9：30：00_disk.zip", "not an archive");
    const auto companion = StartOnline();
    ASSERT_TRUE(companion);

    ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 4));
    EXPECT_TRUE(Await(21)) << program.readAll().toStdString();
    ExpectCollectionHolds({current});
}

// A copy of the right size whose directory still matches, but whose data was damaged in the middle (a
// write the share lost), is no delivery: it is replaced.
TEST_F(CompanionProgram, ACopyDamagedInTheMiddleIsDeliveredAgain) {
    std::string work(200000, '\0');
    std::uint32_t state = 12345;
    for (char& byte : work) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    const fs::path current = MakePackage(package, work);
    std::string damaged = ReadFile(current);
    damaged[damaged.size() / 2] ^= 0x5A;
    WriteFile(collection / package, damaged);
    const auto companion = StartOnline();
    ASSERT_TRUE(companion);

    ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 4));
    EXPECT_TRUE(Await(20)) << program.readAll().toStdString();
    ExpectCollectionHolds({current});
}

TEST_F(CompanionProgram, AShareThatGoesAwayGivesFailureAndOffline) {
    StartProgram();
    const auto companion = Await(24);
    ASSERT_TRUE(companion);
    ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 0));
    ASSERT_TRUE(Await(18));

    // The share is unmounted between the online report and the submission.
    fs::remove_all(collection);
    ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 4));
    EXPECT_TRUE(Await(21));
    EXPECT_TRUE(Await(19)) << "the next look at the folder reports offline";
    EXPECT_FALSE(fs::exists(collection / package));
}

}  // namespace
}  // namespace vantrel::test
