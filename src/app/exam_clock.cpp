#include "app/exam_clock.h"

#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>

#include "db/query.h"
#include "platform/clock.h"
#include "session/session_row_writes.h"

namespace vantrel::app {

Countdown CountdownFor(std::int32_t remainingSeconds) {
    const bool grace = remainingSeconds <= 0;
    const std::int32_t shown = grace ? remainingSeconds + GraceSeconds : remainingSeconds;
    // Division truncates toward zero, as the minutes and seconds of a negative time read best.
    return {std::to_string(std::abs(shown / 60)) + " 分 " + std::to_string(std::abs(shown % 60)) + " 秒",
            grace};
}

ExamClock::ExamClock(AppContext& context, ExamClockHost& host) : context_(context), host_(host) {}

// A mark is reached when the time stands on it, or when it jumped over it since the last tick (a correction
// after a busy spell, or a time change by the invigilator), so that no warning is lost.
bool ExamClock::Reached(std::int32_t remaining, std::int32_t mark) const {
    return remaining == mark || (leftByLastTick_ && *leftByLastTick_ > mark && remaining < mark);
}

void ExamClock::Tick() {
    ExamSession& session = context_.session;
    const std::int32_t remaining = session.ExamUseTime;

    if (remaining <= -GraceSeconds) {
        leftByLastTick_.reset();
        Submit(remaining);
        return;
    }

    const bool finalMinutes = Reached(remaining, FinalWarningSeconds);
    const bool timeUp = Reached(remaining, 0);
    if (finalMinutes && !timeUp) {
        host_.ShowWarning(FinalWarningText);
    }
    if (finalMinutes) {
        host_.BackUpTheoryAnswers();
    }
    if (timeUp) {
        host_.ShowWarning(TimeUpWarningText);
    }

    host_.ReviveAnswerWindow();
    const Countdown countdown = CountdownFor(remaining);
    session.ExamUseTime = remaining - 1;
    host_.ShowCountdown(countdown);
    ReadSessionNames();
    // Taken before the checkpoint, so that a correction that jumps over a mark is seen by the next tick.
    leftByLastTick_ = session.ExamUseTime;

    session.CheckpointCountdown -= 1;
    if (session.CheckpointCountdown <= 0) {
        TakeCheckpoint();
    }
}

void ExamClock::Submit(std::int32_t remaining) {
    host_.StopClockForSubmission();
    std::string report;
    try {
        report = host_.CompletionReport();
    } catch (const std::exception& error) {
        // The submission goes ahead without a report.
        qWarning("completion report failed: %s", error.what());
    }
    context_.session.ExamUseTime = remaining;
    try {
        RecordSubmissionInSessionRow(context_, report + "\r\n\r\n" + SubmissionFollowsText);
    } catch (const std::exception& error) {
        // The answers are in the exam folders; the submission must not stop for the session row.
        qWarning("cannot record the end of time in the session row: %s", error.what());
    }
    host_.LockForSubmission();
    host_.SubmitAtTimeUp();
}

// The session and room names may be changed by the invigilator's side while the exam runs.
void ExamClock::ReadSessionNames() {
    try {
        db::Query& row = OpenSessionRow(context_);
        context_.session.SessionName = row.FieldByName("cc_name").AsString();
        context_.session.ExamRoom = row.FieldByName("examroom").AsString();
    } catch (const std::exception&) {
        // The row is not open right now (for instance while the invigilator imports an environment).
    }
}

void ExamClock::TakeCheckpoint() {
    ExamSession& session = context_.session;
    const std::int64_t byWallClock = session.ClockCheckpoint - (TickSeconds() - session.StartTick);
    if (byWallClock < session.ExamUseTime) {
        session.ExamUseTime = static_cast<std::int32_t>(
            std::max<std::int64_t>(byWallClock, std::numeric_limits<std::int32_t>::min()));
    }
    session.StartTick = TickSeconds();
    session.ClockCheckpoint = session.ExamUseTime;
    try {
        StoreCheckpoint();
    } catch (const std::exception& error) {
        // The time in memory stays right; the next checkpoint stores it again.
        qWarning("cannot store the remaining exam time: %s", error.what());
    }
    session.CheckpointCountdown = CheckpointTicks;
}

void ExamClock::StoreCheckpoint() {
    db::Query& row = OpenSessionRow(context_);
    row.Refresh();
    const bool firstCheckpoint = row.FieldByName("firstlogintime").IsNull();
    WriteSessionRow(row, [&](db::Query& r) {
        r.SetField("examusetime", std::int64_t{context_.session.ExamUseTime});
        r.SetField("abcentflag", std::string("1"));
        if (firstCheckpoint) {
            r.SetField("firstlogintime", context_.clock.Now());
        }
    });
}

std::int64_t ExamClock::TickSeconds() {
    return static_cast<std::int64_t>(context_.clock.TickCountMs() / 1000);
}

}  // namespace vantrel::app
