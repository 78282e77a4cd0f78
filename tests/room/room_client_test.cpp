// The room with the client itself: an examinee logged in on a workstation whose companion service (the real
// program, under its own account) reports to the room's broker; the invigilator's room window, driven as an
// invigilator drives it, extends the exam time and forces the hand-in.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <memory>

#include "answer/answer_controls_ui.h"
#include "invigilator_link.h"
#include "platform/companion_endpoint.h"
#include "platform/companion_link.h"
#include "room_broker.h"
#include "room_window.h"
#include "submit/client_link.h"
#include "submit/companion_route.h"
#include "support/client_with_companion.h"
#include "support/companion_service_process.h"
#include "support/other_user.h"
#include "support/scoped_env.h"
#include "support/submission_fakes.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using room::WorkstationState;

class RoomClientTest : public ::testing::Test, protected ClientWithCompanion {
  protected:
    void SetUp() override {
        ASSERT_TRUE(broker.Started()) << broker.Log();
        f.LogIn();
        f.session->FloppyFlag = "0";
        broker.Seat(companion, "ws01");
        ASSERT_TRUE(ConnectToCompanion()) << companion.Output();
        invigilator.Start();
    }

    // Sends the chosen command to the selected workstation through the confirmation; its one answer.
    QString Send(int commandIndex, int number) {
        window.SelectWorkstations({"ws01"});
        window.CommandCombo->setCurrentIndex(commandIndex);
        window.NumberSpin->setValue(number);
        QTest::mouseClick(window.SendSelectedButton, Qt::LeftButton);
        room::CommandDialog* dialog = window.Dialog();
        if (dialog == nullptr) {
            return "no confirmation";
        }
        QTest::mouseClick(dialog->SendButton, Qt::LeftButton);
        WaitFor([&] { return dialog->AnswerCount() == 1; });
        const QString answer = dialog->Answers->count() == 1 ? dialog->Answers->item(0)->text() : "no answer";
        dialog->close();
        return answer;
    }

    const room::WorkstationStatus* Ws01() { return window.Model().StatusOf("ws01"); }

    RoomBroker broker{"1"};
    room::InvigilatorLink invigilator{broker.Settings("invigilator")};
    room::RoomWindow window{invigilator};
};

TEST_F(RoomClientTest, TheRoomSeesTheExamineeExtendsTheTimeAndForcesTheHandIn) {
    // The examinee answers: the room sees the exam under way, the answers and when the last was stored.
    f.Show(1);
    QTest::mouseClick(f.w().OptionRadios[1], Qt::LeftButton);
    ASSERT_TRUE(f.Stored(1).answer);
    ASSERT_TRUE(WaitFor([&] {
        return Ws01() && Ws01()->state == WorkstationState::InExam && Ws01()->answered == 1;
    })) << companion.Output();
    EXPECT_GT(Ws01()->total, 0);
    EXPECT_GT(Ws01()->lastAnswerAt, 0);
    // The companion came after the login: the client told it who sits here when it connected.
    EXPECT_EQ(Ws01()->ticket, f.session->ExamineeId);
    EXPECT_EQ(Ws01()->examinee, f.session->ExamineeName);
    EXPECT_FALSE(Ws01()->examinee.empty());

    const std::int32_t before = f.session->ExamUseTime;
    EXPECT_EQ(Send(0, 10), "座位 1（ws01）：已执行") << companion.Output();
    EXPECT_EQ(f.session->ExamUseTime - before, 600);

    EXPECT_EQ(Send(1, 0), "座位 1（ws01）：已执行") << companion.Output();
    ASSERT_TRUE(WaitFor([&] { return Ws01()->state == WorkstationState::HandedIn; })) << companion.Output();
    EXPECT_EQ(warning.Shown(), std::vector<std::string>{"@@@@@@交卷完成！"});
    bool delivered = false;
    for (const auto& entry : fs::directory_iterator(companion.collection)) {
        delivered = delivered || entry.path().filename().string().ends_with("_disk.zip");
    }
    EXPECT_TRUE(delivered) << "the forced hand-in's package is in the collection folder";
    EXPECT_EQ(f.sessionDb->ADOQy1().FieldByName("note").AsString(), "强制交卷");
    EXPECT_TRUE(companion.AwaitOutput("\"submit\" from invigilator")) << "the workstation logs the command";
}

}  // namespace
}  // namespace vantrel::test
