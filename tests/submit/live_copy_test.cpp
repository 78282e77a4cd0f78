// The room's live copy of the answers: the in-process client answers while the real companion service
// runs under its own account; the snapshots of the answer database reach the collection folder's
// "live/<ticket>/" and read back with the sqlcipher shell.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTest>
#include <filesystem>
#include <memory>

#include "answer/answer_controls_ui.h"
#include "db/exam_files.h"
#include "platform/companion_endpoint.h"
#include "platform/companion_link.h"
#include "submit/client_link.h"
#include "submit/companion_route.h"
#include "submit/live_answer_copy.h"
#include "support/answer_window_fixture.h"
#include "support/companion_service_process.h"
#include "support/package_tools.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LiveCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        w = &f.LogIn();
        route = std::make_unique<submit::CompanionRoute>(*f.context, link);
        live = std::make_unique<submit::LiveAnswerCopy>(*f.context, link, 1s);
        route->SetReceiver([this](const platform::WindowMessage& m) {
            if (!live->Take(m)) {
                f.bar->ReceiveFromCompanion(m);
            }
        });
        link.Watch(100);
        live->Watch(100);
    }

    // Question 1's answer in the room's copy; "" while there is no copy.
    std::string CopiedAnswer() const {
        if (!fs::exists(copy)) {
            return {};
        }
        return SqlcipherQuery(copy, db::FixedDbPassword, "select stu_ans from Tresults where Q_no=1");
    }

    AnswerWindowFixture f;
    answer::Texam_form* w = nullptr;
    ScopedEnv runtime{"VANTREL_RUNTIME_DIR", f.runtime.path().c_str()};
    CompanionServiceProcess companion{QORVANE_PATH};
    ScopedEnv companionAccount{"VANTREL_COMPANION_UID", std::to_string(CompanionUid).c_str()};
    platform::CompanionLink link{companion.socketDir / platform::CompanionLinkSocket,
                                 platform::TrustedCompanionUids()};
    std::unique_ptr<submit::CompanionRoute> route;
    std::unique_ptr<submit::LiveAnswerCopy> live;
    fs::path copy = companion.collection / "live" / "1001" / "answers.db";
};

TEST_F(LiveCopy, EveryChangeReachesTheRoomAndAFailedCopyIsTakenAgain) {
    ASSERT_TRUE(HasProgram("sqlcipher"));
    companion.Start();
    ASSERT_TRUE(WaitFor([&] { return link.Current() != 0; }));
    f.Show(1);
    QTest::mouseClick(w->OptionRadios[1], Qt::LeftButton);
    QTest::mouseClick(w->fbiao, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return CopiedAnswer() == "0100\n"; }, 10000)) << companion.Output();
    EXPECT_EQ(SqlcipherQuery(copy, db::FixedDbPassword, "select Q_flag from Tresults where Q_no=1"), "1\n")
        << "the doubt flag goes with it";
    EXPECT_TRUE(companion.AwaitOutput("live copy of 1001 proven"));
    EXPECT_FALSE(fs::exists(copy.string() + "-wal")) << "a single file that opens anywhere";

    // The room's folder refuses the next copy: the proven one stays, and the copy follows once it can.
    ASSERT_EQ(::chmod(copy.parent_path().c_str(), 0500), 0);
    QTest::mouseClick(w->OptionRadios[2], Qt::LeftButton);
    ASSERT_TRUE(companion.AwaitOutput("live copy failed"));
    EXPECT_EQ(CopiedAnswer(), "0100\n");
    ASSERT_EQ(::chmod(copy.parent_path().c_str(), 0700), 0);
    EXPECT_TRUE(WaitFor([&] { return CopiedAnswer() == "0010\n"; }, 10000)) << companion.Output();
}

TEST_F(LiveCopy, WithoutACompanionNothingIsCopied) {
    f.Show(1);
    QTest::mouseClick(w->OptionRadios[1], Qt::LeftButton);
    QTest::qWait(500);
    EXPECT_FALSE(fs::exists(submit::LiveAnswerCopy::SnapshotFile(*f.session)));
}

}  // namespace
}  // namespace vantrel::test
