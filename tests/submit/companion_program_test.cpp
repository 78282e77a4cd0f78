// The real companion service under an account of its own, with this test in the exam client's place on
// its link, and invigilators and others on its control socket.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/companion_endpoint.h"
#include "platform/companion_link.h"
#include "platform/unique_fd.h"
#include "services/archive.h"
#include "support/companion_service_process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using platform::ClientMessage;
using platform::WindowMessage;

class CompanionProgram : public ::testing::Test {
  protected:
    CompanionProgram() {
        // The examinee's drive: nobody but its owner gets in, so the companion sees only what it is handed.
        ::chmod(drive.path().c_str(), 0700);
        MakePackage(package, "the examinee's work");
        link.SetReceivers(
            [this](const WindowMessage& m, uid_t) {
                received.push_back(m);
                if (m.lParam == 16) {
                    link.Post(handle, {ClientMessage, 42, 17});  // the minutes left, as the client answers
                }
            },
            {}, {});
    }

    fs::path MakePackage(const std::string& name, const std::string& work) {
        const fs::path stage = drive.path() / "stage";
        WriteFile(stage / "考生文件夹" / "a.docx", work);
        WriteFile(stage / "kexam_inf" / "check.ini", "[Transfer]\n");
        fs::create_directories(store);
        ZipFolders(store / name, stage, "考生文件夹|kexam_inf|");
        return store / name;
    }

    // Starts the service, connects as the exam client and announces it; true once it reports online.
    bool StartOnline() {
        companion.Start();
        handle = link.Connect();
        return handle != 0 && link.Post(handle, {ClientMessage, 1, 0}) && Await(18);
    }

    // Hands the packages over as open files and asks for the network submission.
    void SubmitOverNetwork(const std::vector<std::pair<std::string, fs::path>>& offers) {
        for (const auto& [name, file] : offers) {
            const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_TRUE(fd) << file;
            ASSERT_TRUE(link.Post(handle, {ClientMessage, 0, 5}, name, fd.get()));
        }
        ASSERT_TRUE(link.Post(handle, {ClientMessage, 1, 4}));
    }
    void SubmitOverNetwork(const std::vector<fs::path>& packages) {
        std::vector<std::pair<std::string, fs::path>> offers;
        for (const fs::path& p : packages) {
            offers.emplace_back(p.filename().string(), p);
        }
        SubmitOverNetwork(offers);
    }

    void ExpectCollectionHolds(const std::vector<fs::path>& packages) {
        for (const fs::path& source : packages) {
            const fs::path delivered = companion.collection / source.filename();
            ASSERT_TRUE(fs::exists(delivered)) << source.filename() << companion.Output();
            EXPECT_TRUE(ReadFile(delivered) == ReadFile(source)) << source.filename() << " differs";
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(companion.collection), fs::directory_iterator()),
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

    CompanionServiceProcess companion{QORVANE_PATH};
    platform::CompanionLink link{companion.socketDir / platform::CompanionLinkSocket, {0, CompanionUid}};
    platform::WindowHandle handle = 0;
    TempDir drive;
    fs::path store = drive.path() / "vtqsource";
    std::string package = "1001_单机_A_10．0．0．5_2026-12-12 9：00：00_disk.zip";
    std::vector<WindowMessage> received;
};

TEST_F(CompanionProgram, DeliversHandedOverPackagesIntoAFolderOnlyItsAccountReaches) {
    const fs::path current = store / package;
    const fs::path earlier =
        MakePackage("1000_单机_A_10．0．0．5_2026-12-12 8：00：00_disk.zip", "earlier work");
    ASSERT_TRUE(StartOnline()) << companion.Output();
    SubmitOverNetwork({current, earlier});
    ASSERT_TRUE(Await(20)) << companion.Output();
    ExpectCollectionHolds({current, earlier});
    struct stat info {};
    ASSERT_EQ(::stat(companion.collection.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, CompanionUid);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    QProcess unzip;
    unzip.start("unzip", {"-t", "-P", QString::fromUtf8(ArchivePassword.data(), ArchivePassword.size()),
                          QString::fromStdString((companion.collection / package).string())});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    // Handed over again (the next examinee's submission offers them all): nothing changes, success.
    SubmitOverNetwork({current, earlier});
    EXPECT_TRUE(Await(20)) << companion.Output();
    ExpectCollectionHolds({current, earlier});

    companion.Stop();
    EXPECT_TRUE(Await(23)) << "the companion says it is going away";
}

// What the examinee's own processes could hand over in the client's place: nothing of it lands, and
// nothing already there is replaced.
TEST_F(CompanionProgram, RefusesWhatIsNoAnswerPackageAndNeverReplacesOne) {
    const fs::path current = store / package;
    ASSERT_TRUE(StartOnline()) << companion.Output();
    SubmitOverNetwork({current});
    ASSERT_TRUE(Await(20)) << companion.Output();

    const fs::path other = MakePackage("1002_单机_A_10．0．0．5_2026-12-12 9：30：00_disk.zip", "other work");
    const fs::path notZip = drive / "notzip";
    WriteFile(notZip, "not an archive");
    struct Case {
        const char* what;
        std::string name;
        fs::path file;
    } cases[] = {
        {"another package under an existing name", package, other},
        {"a name with a folder", "../" + other.filename().string(), other},
        {"a hidden name", ".x_disk.zip", other},
        {"not an answer package name", "passwd", other},
        {"not a zip archive", "1003_x_disk.zip", notZip},
        {"a folder", "1004_x_disk.zip", store},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SubmitOverNetwork(std::vector<std::pair<std::string, fs::path>>{{c.name, c.file}});
        EXPECT_TRUE(Await(21)) << companion.Output();
    }
    ASSERT_TRUE(link.Post(handle, {ClientMessage, 1, 4}));
    EXPECT_TRUE(Await(21)) << "a request with nothing handed over fails";
    ExpectCollectionHolds({current});
}

TEST_F(CompanionProgram, AShareThatGoesAwayGivesFailureAndOffline) {
    ASSERT_TRUE(StartOnline()) << companion.Output();
    fs::remove_all(companion.collection);  // unmounted between the online report and the submission
    SubmitOverNetwork({store / package});
    EXPECT_TRUE(Await(21));
    EXPECT_TRUE(Await(19)) << "the next look at the folder reports offline";
}

// Root, the companion's account and invigilators command the exam client; anybody else, the examinee
// first of all, is told no and nothing reaches the client.
TEST_F(CompanionProgram, OnlyInvigilatorsCommandTheExamClient) {
    ASSERT_TRUE(StartOnline()) << companion.Output();
    struct Case {
        const char* who;
        uid_t uid;
        std::vector<gid_t> groups;
        QStringList command;
        bool passes;
        std::string said;
    } cases[] = {
        {"the examinee", ExamineeUid, {ExamineeUid}, {"extend", "600"}, false, "only invigilators may"},
        {"the examinee", ExamineeUid, {ExamineeUid}, {"storage", "allow"}, false, "only invigilators may"},
        {"the examinee", ExamineeUid, {ExamineeUid}, {"submit"}, false, "only invigilators may"},
        {"an invigilator",
         InvigilatorUid,
         {InvigilatorUid, InvigilatorGid},
         {"storage", "allow"},
         true,
         "sent"},
        {"an invigilator, absurd",
         InvigilatorUid,
         {InvigilatorUid, InvigilatorGid},
         {"extend", "100000"},
         false,
         "more than a day"},
        {"the companion's account", CompanionUid, {CompanionUid}, {"submit"}, true, "sent"},
        {"root", 0, {0}, {"login", "7"}, true, "sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.who) + ": " + c.command.join(' ').toStdString());
        received.clear();
        const Finished sent = companion.Send(c.command, c.uid, c.groups);
        EXPECT_EQ(sent.exitCode, c.passes ? 0 : 1) << sent.output;
        EXPECT_NE(sent.output.find(c.said), std::string::npos) << sent.output;
        // The client's link shows what passed; a refused command would have come before the next one.
        const Finished time = companion.Send({"time"}, 0);
        ASSERT_EQ(time.exitCode, 0);
        EXPECT_NE(time.output.find("minutes left: 42"), std::string::npos) << time.output;
        ASSERT_TRUE(Await(16));
        EXPECT_EQ(received.empty(), !c.passes) << "only a passed command reaches the client";
    }
    EXPECT_TRUE(companion.AwaitOutput("refused \"extend 600\" from uid 47001")) << companion.Output();
}

}  // namespace
}  // namespace vantrel::test
