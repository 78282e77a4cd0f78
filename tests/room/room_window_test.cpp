/*
 * Drives the invigilator's room window against a real broker with three workstation accounts,
 * served by two simulation processes of the companion program. SetUp waits until the table shows
 * all three rows online. The tests then send commands through the window's confirmation dialog and
 * read the model, the filtered and sorted table and the saved record, or stop one simulation
 * process and watch its row go offline. TearDown terminates both processes.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "invigilator_link.h"
#include "room_broker.h"
#include "room_window.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

using room::RoomTableModel;
using room::WorkstationState;

// The invigilator's window on a real broker with simulated workstations (the companion's own code in its
// simulation mode, as separate processes): ws01 and ws02 in one, ws03 in another.
class RoomWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(broker.Started()) << broker.Log();
        StartSimulation(first, 1, 2);
        StartSimulation(third, 3, 1);
        link.Start();
        window.show();
        // Three rows alone would not show that every workstation is online, so both counts must
        // reach 3. If they don't, the failure message prints both processes' merged output.
        ASSERT_TRUE(WaitFor([&] {
            return window.Model().rowCount() == 3 && window.Model().OnlineCount() == 3;
        })) << first.readAll().toStdString()
            << third.readAll().toStdString();
    }
    void TearDown() override {
        for (QProcess* p : {&first, &third}) {
            p->terminate();
            p->waitForFinished(5000);
        }
    }

    void StartSimulation(QProcess& process, int from, int count) {
        process.setProcessChannelMode(QProcess::MergedChannels);
        // --first and --count choose the seat range: (1, 2) serves ws01 and ws02, and (3, 1)
        // serves ws03.
        process.start(QORVANE_PATH,
                      {"simulate", QString::fromStdString(broker.WorkstationFolder().string()), "--first",
                       QString::number(from), "--count", QString::number(count), "--verbose"});
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    // Looks a row up by workstation name instead of assuming a row order, and returns -1 when
    // there is none.
    int RowOf(const QString& workstation) {
        for (int row = 0; row < window.Model().rowCount(); ++row) {
            if (window.Model().WorkstationAt(row) == workstation) {
                return row;
            }
        }
        return -1;
    }

    // Chooses the command, sends it with the confirmation and waits for this many acknowledgements.
    void Send(int commandIndex, int number, QPushButton* button, int acknowledgements) {
        window.CommandCombo->setCurrentIndex(commandIndex);
        window.NumberSpin->setValue(number);
        QTest::mouseClick(button, Qt::LeftButton);
        room::CommandDialog* dialog = window.Dialog();
        ASSERT_NE(dialog, nullptr);
        // The confirmation's question must name how many workstations the command goes to. That is
        // also the number of answers awaited below.
        EXPECT_TRUE(dialog->Question->text().contains(QString("%1 台工作站").arg(acknowledgements)))
            << dialog->Question->text().toStdString();
        QTest::mouseClick(dialog->SendButton, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return dialog->AnswerCount() == acknowledgements; }))
            << dialog->Progress->text().toStdString();
    }

    RoomBroker broker{"3"};
    QProcess first;
    QProcess third;
    room::InvigilatorLink link{broker.Settings("invigilator")};
    room::RoomWindow window{link};
};

TEST_F(RoomWindowTest, ExtendsOneHandsAllInAndRecordsIt) {
    const int ws01 = RowOf("ws01");
    // Ten minutes adds 600 seconds. The remaining time keeps counting down while the command
    // travels, so the wait accepts anything above before + 590, and the next check caps it at
    // before + 600.
    const std::int64_t before = window.Model().RemainingNow(ws01);
    window.SelectWorkstations({"ws01"});
    Send(0, 10, window.SendSelectedButton, 1);
    ASSERT_TRUE(WaitFor([&] { return window.Model().RemainingNow(ws01) > before + 590; }));
    EXPECT_LE(window.Model().RemainingNow(ws01), before + 600);
    EXPECT_LT(window.Model().RemainingNow(RowOf("ws02")), before + 590) << "only the selected one";
    window.Dialog()->close();

    // Command 1 through SendAllButton is the hand-in for all three workstations, so three
    // acknowledgements are awaited.
    Send(1, 0, window.SendAllButton, 3);
    // The room's record counts every hand-in: wait until all three have reported theirs.
    ASSERT_TRUE(WaitFor([&] {
        return window.Model().StatusOf("ws01")->state == WorkstationState::HandedIn &&
               window.Model().StatusOf("ws02")->state == WorkstationState::HandedIn &&
               window.Model().StatusOf("ws03")->state == WorkstationState::HandedIn;
    }));
    window.Dialog()->close();

    // The filter narrows the table; sorting by seat puts seat 3 first when descending.
    window.FilterEdit->setText("考生003");
    EXPECT_EQ(window.Table->model()->rowCount(), 1);
    window.FilterEdit->clear();
    // Seats run from 1 to 3, so a descending sort by Seat puts "3" in the first row.
    window.Table->sortByColumn(RoomTableModel::Seat, Qt::DescendingOrder);
    EXPECT_EQ(window.Table->model()->index(0, RoomTableModel::Seat).data().toString(), "3");

    const QString file = QDir::temp().filePath("room-record-test.csv");
    window.Record().Save(file);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    QFile::remove(file);
    EXPECT_EQ(text.count("交卷,ws"), 3) << text.toStdString();
    EXPECT_TRUE(text.contains("考试时间调整 10 分钟")) << text.toStdString();
    // Four acknowledgement lines: one for the extension and one for each of the three hand-ins.
    EXPECT_EQ(text.count("指令回执"), 4) << text.toStdString();
}

TEST_F(RoomWindowTest, AKilledWorkstationTurnsOfflineWithinFifteenSeconds) {
    QElapsedTimer timer;
    timer.start();
    ::kill(static_cast<pid_t>(third.processId()), SIGKILL);
    // SIGKILL ends the process without any goodbye, so only the window's own detection can turn
    // ws03 offline. The same 15 seconds also bounds the elapsed-time check.
    ASSERT_TRUE(WaitFor([&] { return !window.Model().Online("ws03"); }, 15000));
    EXPECT_LT(timer.elapsed(), 15000);
    // ws01 is served by the other process and must stay online.
    EXPECT_TRUE(window.Model().Online("ws01"));
    EXPECT_TRUE(
        window.Model().index(RowOf("ws03"), RoomTableModel::Presence).data().toString().startsWith("离线"));
    // The README's picture of the window: VANTREL_ROOM_SCREENSHOT=docs/screens/room.png.
    if (const char* picture = std::getenv("VANTREL_ROOM_SCREENSHOT")) {
        window.SelectWorkstations({"ws01"});
        window.grab().save(QString::fromLocal8Bit(picture));
    }
}

// A broker whose workstation stops reporting without its connection breaking (a frozen machine): the window
// turns it offline by its silence alone.
TEST_F(RoomWindowTest, ASilentWorkstationTurnsOfflineWithinFifteenSeconds) {
    QElapsedTimer timer;
    timer.start();
    ::kill(static_cast<pid_t>(third.processId()), SIGSTOP);
    // SIGSTOP freezes the process but keeps its connection open, so no disconnect is seen. The
    // wait allows 16 seconds, while the check below requires at most 15.5.
    const bool offline = WaitFor([&] { return !window.Model().Online("ws03"); }, 16000);
    ::kill(static_cast<pid_t>(third.processId()), SIGCONT);
    // The process is resumed before the assertion, so it runs again even when the test fails. The
    // last check also needs it reporting again.
    ASSERT_TRUE(offline);
    EXPECT_LE(timer.elapsed(), 15500);
    ASSERT_TRUE(WaitFor([&] { return window.Model().Online("ws03"); })) << "back when it reports again";
}

}  // namespace
}  // namespace vantrel::test
