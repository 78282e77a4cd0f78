/*
 * Drives submit::HandleClientCommand with companion messages and records what each one does. Each
 * command is a ClientMessage whose lParam selects the action and whose wParam carries its
 * argument. Changes land in the ExamSession, and requests to the application go to
 * RecordingLinkHost. Replies travel through a real Messenger to a window the fixture registers
 * under CompanionWindowClass. WatchWaitingCompanion is tested as the other way a waiting network
 * submission learns that its companion is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/messenger.h"
#include "session/app_context.h"
#include "submit/client_link.h"
#include "support/fake_clock.h"
#include "support/fake_dialogs.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

using platform::ClientMessage;
using platform::WindowMessage;

// Records each host call as text. ContinueSubmission records only while awaiting is set and
// returns that flag. BarHandle's 4242 comes back as the wParam of some replies.
class RecordingLinkHost : public submit::ClientLinkHost {
  public:
    std::uint64_t BarHandle() override { return 4242; }
    void closeapp() override { calls.push_back("closeapp"); }
    void ShowLinkState(bool online) override { calls.push_back(online ? "在线" : "离线"); }
    bool ContinueSubmission(bool networkSucceeded) override {
        if (awaiting) {
            calls.push_back(networkSucceeded ? "continue after success" : "continue after failure");
        }
        return awaiting;
    }
    void ForceSubmission(const std::string& note) override { calls.push_back("submit: " + note); }
    bool LogInAutomatically(const std::string& ticket, const std::string& password) override {
        calls.push_back("login " + ticket + " " + password);
        return loginWindowOpen;
    }
    void SetStorageBlocked(bool blocked) override { calls.push_back(blocked ? "block" : "allow"); }

    bool awaiting = false;
    bool loginWindowOpen = true;
    std::vector<std::string> calls;
};

// A session whose companion client is a window of the test that records what the client replies.
class ClientLinkTest : public ::testing::Test {
  protected:
    ClientLinkTest() {
        companion = messenger.Register(submit::CompanionWindowClass,
                                       [this](const WindowMessage& m) { replies.push_back(m); });
        session.ClientWindow = companion;
        session.LocalAddress = "10.0.0.5";
    }

    // wParam is signed so that tests can pass negative minutes. The -100 and -10 cases show the
    // handler reading the cast value back as negative.
    void Command(std::int64_t lParam, std::int64_t wParam = 0) {
        submit::HandleClientCommand(context, host,
                                    WindowMessage{ClientMessage, static_cast<std::uint64_t>(wParam), lParam});
    }

    // The one reply the command gave, if any (replies travel through the real message sockets).
    std::optional<WindowMessage> Reply() {
        // Waits a bounded time; a command that answers nothing yields nullopt once the wait ends.
        WaitFor([&] { return !replies.empty(); }, 300);
        if (replies.empty()) {
            return std::nullopt;
        }
        WindowMessage reply = replies.front();
        replies.erase(replies.begin());
        return reply;
    }

    TempDir runtime;
    platform::Messenger messenger{runtime.path()};
    app::ExamSession session;
    app::SessionDatabase sessionDb;
    FakeDialogs dialogs;
    FakeClock clock{7'200'500, 45352.5};
    platform::Drives drives;
    app::AppContext context{session, sessionDb, dialogs, clock, drives, messenger, {}, {}};
    RecordingLinkHost host;
    platform::WindowHandle companion = 0;
    std::vector<WindowMessage> replies;
};

TEST_F(ClientLinkTest, TimeCommandsChangeTheClockAndReplyInWholeMinutes) {
    struct Case {
        std::int64_t command;
        std::int64_t wParam;
        std::int32_t before;
        std::int32_t after;
        WindowMessage reply;
    };
    // Command 12 adds wParam minutes to ExamUseTime: 90 + 5*60 = 390 seconds, replied as 6 whole
    // minutes with lParam 13. -100 minutes from 3000 stops at 120. Command 16 only reports: 119
    // seconds becomes 1 minute with lParam 17.
    const Case cases[] = {
        {12, -100, 3000, 120, {ClientMessage, 2, 13}},  // never below two minutes
        {12, 5, 90, 390, {ClientMessage, 6, 13}},
        {16, 0, 119, 119, {ClientMessage, 1, 17}},
        {16, 0, -30, -30, {ClientMessage, 0, 17}},  // grace time: truncated toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " with " + std::to_string(c.wParam));
        session.ExamUseTime = c.before;
        session.StartTick = 1;
        session.ClockCheckpoint = 1;
        Command(c.command, c.wParam);
        EXPECT_EQ(session.ExamUseTime, c.after);
        EXPECT_EQ(Reply(), c.reply);
        if (c.command == 12) {
            // The fake clock's 7'200'500 gives a StartTick of 7200, and ClockCheckpoint takes the
            // new remaining time.
            EXPECT_EQ(session.StartTick, 7200) << "the clock restarts from now";
            EXPECT_EQ(session.ClockCheckpoint, c.after);
        }
    }

    session.TypingUseTime = 300;
    // Command 14 moves TypingUseTime instead: 300 - 2*60 = 180. The reply carries the bar handle
    // 4242 and lParam 15.
    Command(14, -2);
    EXPECT_EQ(session.TypingUseTime, 180);
    EXPECT_EQ(Reply(), (WindowMessage{ClientMessage, 4242, 15}));
    Command(14, -10);
    EXPECT_EQ(session.TypingUseTime, -420) << "the typing time has no lower bound";
}

TEST_F(ClientLinkTest, LinkStateFollowsTheCompanion) {
    // 18 and 19 set the online flag and tell the host. 23 also forgets the companion window, so
    // the later 16 has nowhere to reply.
    Command(18);
    EXPECT_TRUE(session.ClientOnline);
    Command(19);
    EXPECT_FALSE(session.ClientOnline);
    Command(18);
    Command(23);
    EXPECT_FALSE(session.ClientOnline);
    EXPECT_EQ(session.ClientWindow, 0u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"在线", "离线", "在线", "离线"}));

    Command(16);
    EXPECT_EQ(Reply(), std::nullopt) << "no reply without a known companion";
    Command(24);
    EXPECT_EQ(session.ClientWindow, companion);
    EXPECT_EQ(Reply(), (WindowMessage{ClientMessage, 4242, 0})) << "the client announces itself again";
}

// However many extensions arrive (each within the week a single command may ask for), the remaining time
// stays within a day and never wraps around into an early end.
TEST_F(ClientLinkTest, NoSequenceOfTimeChangesWrapsTheClockAround) {
    session.ClientWindow = 0;  // thousands of replies would only fill the companion's queue
    struct Case {
        std::int64_t command;
        std::int64_t wParam;
        std::int32_t expected;
    };
    // Traced from 5400 seconds: a week (10080 minutes) forward is refused every time and the value
    // stays. 60 minutes forward stops at 5400 + 22*3600 = 84600, because one more hour would pass
    // 86400. A week back floors at 120. Typing time going back by hours ends at -86400.
    for (const Case& c : {Case{12, 10080, 5400}, Case{12, 60, 5400 + 22 * 3600}, Case{12, -10080, 120},
                          Case{14, 10080, 5400}, Case{14, -60, -86400}}) {
        SCOPED_TRACE(std::to_string(c.command) + " with " + std::to_string(c.wParam));
        session.ExamUseTime = 5400;
        session.TypingUseTime = 5400;
        for (int i = 0; i < 3551; ++i) {
            Command(c.command, c.wParam);
        }
        EXPECT_EQ(c.command == 12 ? session.ExamUseTime : session.TypingUseTime, c.expected);
    }
}

TEST_F(ClientLinkTest, SubmissionLoginAndStorageCommands) {
    // 20 and 21 report network success and failure. The host's ContinueSubmission decides whether
    // anything waits, so with awaiting false nothing is recorded.
    Command(20);
    Command(21);
    EXPECT_TRUE(host.calls.empty()) << "no submission waits: the answers are ignored";
    host.awaiting = true;
    Command(20);
    Command(21);
    // 22 forces a submission only for a logged-in examinee. Here the empty id, then AbsentFlag 2,
    // then a started submission each add nothing, and only flag 1 records the submit call.
    Command(22);
    EXPECT_EQ(host.calls.size(), 2u) << "nobody is logged in: nobody is handed in";
    session.ExamineeId = "1001";
    session.AbsentFlag = "2";
    Command(22);
    EXPECT_EQ(host.calls.size(), 2u) << "the stored examinee has handed in";
    session.AbsentFlag = "1";
    Command(22);
    session.SubmissionStarted = true;
    Command(22);
    // 25 with wParam 7 yields the login call listed below. 26 blocks storage for 0 and 2 and
    // allows it for 1. 10 closes the application.
    Command(25, 7);
    Command(26, 0);
    Command(26, 1);
    Command(26, 2);
    Command(10);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"continue after success", "continue after failure",
                                                    "submit: 强制交卷", "login 100057 KQZW", "block", "allow",
                                                    "block", "closeapp"}));
}

// A network submission waits for the companion's answer; a companion that goes away will not give one.
TEST_F(ClientLinkTest, AWaitingNetworkSubmissionContinuesWhenTheCompanionGoesAway) {
    struct Case {
        const char* what;
        std::function<void()> happen;
        bool continues;
    };
    const Case cases[] = {
        {"it is still there", [&] { submit::WatchWaitingCompanion(context, host); }, false},
        {"it says it is leaving", [&] { Command(23); }, true},
        {"it reports offline", [&] { Command(19); }, true},
        {"its window disappears",
         [&] {
             messenger.Unregister(companion);
             submit::WatchWaitingCompanion(context, host);
         },
         true},
        {"a restarted companion replaced it",
         [&] {
             messenger.Unregister(companion);
             messenger.Register(submit::CompanionWindowClass, [](const WindowMessage&) {});
             submit::WatchWaitingCompanion(context, host);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        companion = messenger.Register(submit::CompanionWindowClass, [](const WindowMessage&) {});
        session.ClientWindow = companion;
        // The pending submission keeps the handle of the companion it waits on. That is why a
        // companion registered anew under the same class still counts as gone.
        session.NetworkSubmission = app::ExamSession::PendingNetworkSubmission{"package", "", companion};
        host.awaiting = true;
        host.calls.clear();
        // Only the departure cases make the host continue after failure. A companion still
        // registered under the stored handle leaves the submission waiting.
        c.happen();
        const bool continued =
            std::find(host.calls.begin(), host.calls.end(), "continue after failure") != host.calls.end();
        EXPECT_EQ(continued, c.continues);
    }
}

TEST_F(ClientLinkTest, UnknownAndOutOfRangeCommandsChangeNothing) {
    session.ExamUseTime = 600;
    session.TypingUseTime = 300;
    // All of these are ignored: unknown lParams, 11, 13 with an argument, and arguments beyond the
    // limits. Nothing changes the times, calls the host or replies.
    for (const auto& [lParam, wParam] :
         std::vector<std::pair<std::int64_t, std::int64_t>>{{99, 0},
                                                            {-1, 0},
                                                            {11, 0},
                                                            {13, 5},
                                                            {12, 1'000'000'000},
                                                            {14, -1'000'000'000},
                                                            {25, 1'000'000}}) {
        Command(lParam, wParam);
    }
    // 0x10 is not ClientMessage, so even lParam 10, which otherwise closes the application, does
    // nothing.
    submit::HandleClientCommand(context, host, WindowMessage{0x10, 0, 10});
    EXPECT_EQ(session.ExamUseTime, 600);
    EXPECT_EQ(session.TypingUseTime, 300);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(Reply(), std::nullopt);
}

}  // namespace
}  // namespace vantrel::test
