/*
 * Checks ExamClock by driving its Tick by hand against a fake wall clock and a host that records
 * each callback with the tick number that caused it. The tests cover the countdown text and colour
 * flag, the final warning at two minutes with its backup, the time-up warning and the 120-second
 * grace, and the submission sequence with what it writes to the session row. They also cover the
 * checkpoint every 35 ticks that pulls the time back to the wall clock, the first-login stamp,
 * retried and failing writes, and names re-read from the row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/exam_clock.h"
#include "db/query.h"
#include "session/warning_program.h"
#include "support/startup_fixture.h"

namespace vantrel::test {
namespace {

using app::Countdown;

// Records what the clock asked of the bar, with the number of the tick that asked.
class RecordingClockHost : public app::ExamClockHost {
  public:
    // Each record carries host.tick, which Tick increments before calling the clock, so tick
    // numbers start at 1.
    void ShowWarning(const std::string& text) override { warnings.emplace_back(tick, text); }
    void BackUpTheoryAnswers() override { backups.push_back(tick); }
    void ReviveAnswerWindow() override {}
    void ShowCountdown(const Countdown& countdown) override { countdowns.push_back(countdown); }
    void StopClockForSubmission() override { submission.push_back("stop"); }
    std::string CompletionReport() override {
        submission.push_back("report");
        // A fixed two-line report lets the note check see exactly what the clock appends to it.
        return "report line 1\r\nreport line 2";
    }
    void LockForSubmission() override { submission.push_back("lock"); }
    void SubmitAtTimeUp() override {
        submission.push_back("submit");
        submittedAt = tick;
    }

    int tick = 0;
    std::vector<std::pair<int, std::string>> warnings;
    std::vector<int> backups;
    std::vector<Countdown> countdowns;
    std::vector<std::string> submission;
    int submittedAt = 0;
};

// A started client whose examinee has just logged in with the given remaining time.
class ClockTest : public ::testing::Test {
  protected:
    // Leaves the session row and the in-memory session as a login would, with StartTick in whole
    // seconds of the fake clock and the checkpoint set to the starting time.
    void LogIn(std::int32_t remaining) {
        ASSERT_EQ(f.Start(), app::StartupOutcome::LoginShown);
        db::Query& row = f.sessionDb->ADOQy1();
        row.Edit();
        row.SetField("examineeid", std::string("1001"));
        row.SetField("abcentflag", std::string("1"));
        row.SetField("examusetime", std::int64_t{remaining});
        row.Post();
        app::ExamSession& s = *f.session;
        s.ExamUseTime = remaining;
        s.StartTick = static_cast<std::int64_t>(f.clock.TickCountMs() / 1000);
        s.ClockCheckpoint = remaining;
    }

    // One second passes (plus a stall before it), then the timer ticks.
    void Tick(std::uint64_t ms = 1000) {
        // The fake clock advances before the timer fires, so the clock sees the second as already
        // passed.
        f.clock.Advance(ms);
        host.tick += 1;
        clock.Tick();
    }

    db::Query& Row() { return f.sessionDb->ADOQy1(); }

    // Declaration order matters: members are initialised in this order, so f exists before context
    // is built from it and both exist before clock takes them by reference.
    StartupFixture f;
    app::AppContext context = f.Context();
    RecordingClockHost host;
    app::ExamClock clock{context, host};
};

// While time remains, the text shows it as minutes and seconds. From 0 down, it shows the grace
// left, 120 plus the remaining time: 0 gives 120 s (2 min 0 s), −61 gives 59 s and −119 gives 1 s.
TEST(Countdown, ShowsExamTimeInBlueThenGraceTimeInRed) {
    const struct {
        std::int32_t remaining;
        const char* text;
        bool grace;
    } cases[] = {
        {5400, "90 分 0 秒", false}, {125, "2 分 5 秒", false}, {59, "0 分 59 秒", false},
        {1, "0 分 1 秒", false},     {0, "2 分 0 秒", true},    {-61, "0 分 59 秒", true},
        {-119, "0 分 1 秒", true},
    };
    for (const auto& c : cases) {
        const Countdown countdown = app::CountdownFor(c.remaining);
        EXPECT_EQ(countdown.text, c.text) << c.remaining;
        EXPECT_EQ(countdown.grace, c.grace) << c.remaining;
    }
}

TEST_F(ClockTest, RunsFromLoginThroughBothWarningsAndTheGraceToTheSubmission) {
    // With 125 s, tick k shows 126 − k seconds, so tick 125 shows the last exam second and tick
    // 126 is the first grace tick.
    LogIn(125);
    while (host.submittedAt == 0 && host.tick < 400) {
        Tick();
    }

    // 245 countdowns: 125 exam seconds plus 120 grace seconds; the tick that submits shows none.
    ASSERT_EQ(host.countdowns.size(), 245u);
    EXPECT_EQ(host.countdowns[0].text, "2 分 5 秒");
    EXPECT_EQ(host.countdowns[5].text, "2 分 0 秒");
    EXPECT_EQ(host.countdowns[124].text, "0 分 1 秒");
    EXPECT_FALSE(host.countdowns[124].grace);
    EXPECT_EQ(host.countdowns[125].text, "2 分 0 秒") << "the time-up tick starts the grace countdown";
    EXPECT_EQ(host.countdowns.back().text, "0 分 1 秒");
    int graceTicks = 0;
    for (const Countdown& c : host.countdowns) {
        graceTicks += c.grace ? 1 : 0;
    }
    EXPECT_EQ(graceTicks, 120);

    // The final warning comes at tick 6, when 120 s are left, and the time-up warning comes at
    // tick 126, when none are.
    EXPECT_EQ(host.warnings, (std::vector<std::pair<int, std::string>>{{6, app::FinalWarningText},
                                                                       {126, app::TimeUpWarningText}}));
    // Only the final warning triggers a backup of the theory answers.
    EXPECT_EQ(host.backups, std::vector<int>{6});

    EXPECT_EQ(host.submittedAt, 246);
    // The host sees the clock stopped, the report fetched, the exam locked and then the
    // submission, in that order.
    EXPECT_EQ(host.submission, (std::vector<std::string>{"stop", "report", "lock", "submit"}));
    EXPECT_EQ(f.session->ExamUseTime, -120);
    EXPECT_EQ(Row().FieldByName("abcentflag").AsString(), "2");
    EXPECT_EQ(Row().FieldByName("examusetime").AsInteger(), -120);
    EXPECT_DOUBLE_EQ(Row().FieldByName("endtime").AsDateTime(), f.clock.Now());
    // The note is the host's report, a blank line and the text announcing the submission.
    EXPECT_EQ(Row().FieldByName("note").AsString(),
              "report line 1\r\nreport line 2\r\n\r\n确定后将开始交卷。");
}

TEST_F(ClockTest, ASessionResumedLongAfterTheEndSubmitsAtOnceWithoutWarnings) {
    // Already past the −120 end of grace, so the first tick submits with no warnings or
    // countdowns, and the stored time stays −121 rather than being set to −120.
    LogIn(-121);
    Tick();
    EXPECT_EQ(host.submittedAt, 1);
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_TRUE(host.countdowns.empty());
    EXPECT_EQ(Row().FieldByName("examusetime").AsInteger(), -121);
    EXPECT_EQ(Row().FieldByName("abcentflag").AsString(), "2");
}

// The checkpoint lets the clock fall back to the wall clock but never run ahead of it.
TEST_F(ClockTest, CheckpointTakesLostSecondsBackAndNeverAddsAny) {
    // Each case runs 35 ticks up to the first checkpoint. Steady: 1000 − 35 = 965. A 20 s stall at
    // tick 10 means 55 s of wall time, so the checkpoint pulls the time to 945. Half-second ticks
    // take only 17.5 s of wall time, yet the time stays 965, because the checkpoint never adds
    // seconds back.
    const struct {
        const char* name;
        std::uint64_t msPerTick;
        std::uint64_t stallMs;
        std::int32_t afterCheckpoint;
    } cases[] = {
        {"steady", 1000, 0, 1000 - 35},
        {"user interface blocked for 20 s", 1000, 20000, 1000 - 35 - 20},
        {"ticks came faster than the seconds", 500, 0, 1000 - 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartupFixture rig;
        app::AppContext rigContext = rig.Context();
        RecordingClockHost rigHost;
        app::ExamClock rigClock(rigContext, rigHost);
        ASSERT_EQ(rig.Start(), app::StartupOutcome::LoginShown);
        rig.session->ExamUseTime = 1000;
        rig.session->ClockCheckpoint = 1000;
        rig.session->StartTick = static_cast<std::int64_t>(rig.clock.TickCountMs() / 1000);
        // Between checkpoints each tick takes exactly one second off, whatever the wall clock did.
        for (int tick = 1; tick <= 35; ++tick) {
            rig.clock.Advance(c.msPerTick + (tick == 10 ? c.stallMs : 0));
            rigClock.Tick();
            if (tick < 35) {
                EXPECT_EQ(rig.session->ExamUseTime, 1000 - tick) << "no correction between checkpoints";
            }
        }
        EXPECT_EQ(rig.session->ExamUseTime, c.afterCheckpoint);
        EXPECT_EQ(rig.session->ClockCheckpoint, c.afterCheckpoint);
        // The checkpoint countdown is back at 35 right after a checkpoint.
        EXPECT_EQ(rig.session->CheckpointCountdown, 35);
        db::Query& row = rig.sessionDb->ADOQy1();
        EXPECT_EQ(row.FieldByName("examusetime").AsInteger(), c.afterCheckpoint);
        // A checkpoint writes the time but leaves the examinee still marked as in the exam.
        EXPECT_EQ(row.FieldByName("abcentflag").AsString(), "1");
    }
}

TEST_F(ClockTest, FirstLoginTimeIsStampedAtTheFirstCheckpointOnly) {
    // The row starts with no first-login time; the 35th tick, the first checkpoint, stamps it with
    // the fake clock's current time.
    LogIn(3000);
    ASSERT_TRUE(Row().FieldByName("firstlogintime").IsNull());
    for (int i = 0; i < 34; ++i) {
        Tick();
    }
    EXPECT_TRUE(Row().FieldByName("firstlogintime").IsNull()) << "nothing before the first checkpoint";
    Tick();
    const double stamped = f.clock.Now();
    EXPECT_DOUBLE_EQ(Row().FieldByName("firstlogintime").AsDateTime(), stamped);

    // Later checkpoints, also those of a restarted client, keep it.
    for (int i = 0; i < 35; ++i) {
        Tick();
    }
    RecordingClockHost restartedHost;
    // A new ExamClock over the same session and row stands for a restarted client; its own first
    // checkpoint after 35 ticks must not restamp the time.
    app::ExamClock restarted(context, restartedHost);
    for (int i = 0; i < 35; ++i) {
        f.clock.Advance(1000);
        restarted.Tick();
    }
    EXPECT_DOUBLE_EQ(Row().FieldByName("firstlogintime").AsDateTime(), stamped);
    // 105 ticks in all, 35 before the stamp, 35 after it and 35 on the restarted clock, each
    // taking one second off 3000.
    EXPECT_EQ(Row().FieldByName("examusetime").AsInteger(), 3000 - 105);
}

// A warning is given when the time jumps over its mark (a correction after a busy spell, a shortened
// exam time) as well as when the time reaches it second by second.
TEST(ExamClockJumps, AWarningIsNotLostWhenTheTimeJumpsOverItsMark) {
    // Each case starts the time at a given value, changes it just before tick 35, and expects
    // exactly one warning with its tick. A 20 s stall is corrected at the checkpoint on tick 35,
    // and the warning follows on tick 36. Shortening both the time and the checkpoint by 500 puts
    // 600 − 34 − 500 = 66 s on the clock before tick 35, which warns on tick 35 itself. Only the
    // final warning is paired with a backup.
    const struct {
        const char* name;
        std::int32_t start;
        std::function<void(StartupFixture&)> jump;  // just before tick 35, the first checkpoint
        const char* warning;
        int warnedAt;
        bool backup;
    } cases[] = {
        {"stall across two minutes", 160, [](StartupFixture& f) { f.clock.Advance(20000); },
         app::FinalWarningText, 36, true},
        {"stall across the end of time", 40, [](StartupFixture& f) { f.clock.Advance(20000); },
         app::TimeUpWarningText, 36, false},
        // The tick that reached the mark is the one whose checkpoint pulled the time below it.
        {"stall right after reaching two minutes", 155, [](StartupFixture& f) { f.clock.Advance(20000); },
         app::FinalWarningText, 36, true},
        {"stall right after reaching the end of time", 35, [](StartupFixture& f) { f.clock.Advance(20000); },
         app::TimeUpWarningText, 36, false},
        {"exam time shortened below two minutes", 600,
         [](StartupFixture& f) {
             f.session->ExamUseTime -= 500;
             f.session->ClockCheckpoint -= 500;
         },
         app::FinalWarningText, 35, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartupFixture f;
        // Builds the context from the fixture's parts directly; this is the same set of references
        // that Context() supplies elsewhere.
        app::AppContext context{*f.session, *f.sessionDb, f.dialogs,        f.clock,
                                f.drives,   *f.messenger, f.exam.programDir};
        RecordingClockHost host;
        app::ExamClock clock(context, host);
        ASSERT_EQ(f.Start(), app::StartupOutcome::LoginShown);
        f.session->ExamUseTime = c.start;
        f.session->ClockCheckpoint = c.start;
        f.session->StartTick = static_cast<std::int64_t>(f.clock.TickCountMs() / 1000);
        // host.tick doubles as the loop counter, so the records carry ticks 1 to 36.
        for (host.tick = 1; host.tick <= 36; ++host.tick) {
            f.clock.Advance(1000);
            if (host.tick == 35) {
                c.jump(f);
            }
            clock.Tick();
        }
        ASSERT_EQ(host.warnings.size(), 1u);
        EXPECT_EQ(host.warnings[0].second, c.warning);
        EXPECT_EQ(host.warnings[0].first, c.warnedAt);
        EXPECT_EQ(host.backups.size(), c.backup ? 1u : 0u);
    }
}

// A session row that refuses writes: the checkpoint is retried at the next tick, and the second failure
// in a row tells the examinee to call the invigilator; the time-up write is tried twice at once.
TEST_F(ClockTest, FailedTimeWritesAreRetriedAndTheSecondFailureWarns) {
    // A SQLite trigger that aborts every update of Texamconf with the message "disk full", and a
    // way to drop it again.
    const auto refuseWrites = [this](bool refuse) {
        f.sessionDb->adocon()->Execute(refuse ? "create trigger refuse before update on Texamconf begin "
                                                "select raise(abort, 'disk full'); end"
                                              : "drop trigger refuse");
    };
    const std::string warning = std::string(app::TimeNotStoredText) + app::WarningLineBreak;
    LogIn(600);
    refuseWrites(true);
    // The checkpoint on tick 35 fails but produces no warning. Its retry on tick 36 fails too, so
    // the examinee is warned with the error text, and the stored time stays at the login value of
    // 600.
    for (int i = 0; i < 35; ++i) {
        Tick();
    }
    EXPECT_TRUE(host.warnings.empty()) << "one failure is retried silently";
    Tick();
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_TRUE(host.warnings[0].second.starts_with(warning)) << host.warnings[0].second;
    EXPECT_NE(host.warnings[0].second.find("disk full"), std::string::npos);
    EXPECT_EQ(Row().FieldByName("examusetime").AsInteger(), 600);

    refuseWrites(false);
    // Once writes are allowed, the retry on this tick stores the current time.
    Tick();
    EXPECT_EQ(Row().FieldByName("examusetime").AsInteger(), f.session->ExamUseTime);
    // 40 more ticks pass through at least one further checkpoint, and successful writes add no
    // warning.
    for (int i = 0; i < 40; ++i) {
        Tick();
    }
    EXPECT_EQ(host.warnings.size(), 1u);

    // Forces the end of grace while writes are refused: the submission still runs its full
    // sequence, and the time-up write fails on both immediate tries, which gives the second
    // warning.
    f.session->ExamUseTime = -120;
    refuseWrites(true);
    Tick();
    EXPECT_EQ(host.submission, (std::vector<std::string>{"stop", "report", "lock", "submit"}));
    ASSERT_EQ(host.warnings.size(), 2u);
    EXPECT_TRUE(host.warnings[1].second.starts_with(warning));
}

TEST_F(ClockTest, SessionAndRoomNamesAreReadFromTheRowEveryTick) {
    // Changes the session and room names in the row after login; the next tick must carry them
    // into the session.
    LogIn(600);
    Row().Edit();
    Row().SetField("cc_name", std::string("下午场"));
    Row().SetField("examroom", std::string("第3考场"));
    Row().Post();
    Tick();
    EXPECT_EQ(f.session->SessionName, "下午场");
    EXPECT_EQ(f.session->ExamRoom, "第3考场");
}

}  // namespace
}  // namespace vantrel::test
