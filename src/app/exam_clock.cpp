#include "app/exam_clock.h"

#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>

#include "db/query.h"
#include "platform/clock.h"
#include "platform/log_categories.h"
#include "session/exam_audit.h"
#include "session/session_row_writes.h"
#include "session/warning_program.h"

namespace vantrel::app {

namespace {

// Corrections of the clock by more than this are recorded in the audit trail.
constexpr std::int64_t MaxSilentCorrectionSeconds = 5;

}  // namespace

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
    // The previous tick may have left the time on the mark itself when a checkpoint then pulled it below.
    return remaining == mark || (leftByLastTick_ && *leftByLastTick_ >= mark && remaining < mark);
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
    } else if (checkpointPending_) {
        checkpointPending_ = !Stored([this] { StoreCheckpoint(); });
    }
}

void ExamClock::Submit(std::int32_t remaining) {
    Audit(context_.session, platform::lcHandIn(), "handin.requested",
          {{"by", "the clock"}, {"remaining", std::to_string(remaining)}});
    host_.StopClockForSubmission();
    std::string report;
    try {
        report = host_.CompletionReport();
    } catch (const std::exception& error) {
        // The submission goes ahead without a report.
        qCWarning(platform::lcHandIn, "completion report failed: %s", error.what());
    }
    context_.session.ExamUseTime = remaining;
    // There is no later tick to retry at: the write is tried twice at once. The answers are in the exam
    // folders; the submission goes ahead either way.
    const auto record = [&] {
        RecordSubmissionInSessionRow(context_, report + "\r\n\r\n" + SubmissionFollowsText);
    };
    if (!Stored(record)) {
        Stored(record);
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
    if (session.ExamUseTime - byWallClock > MaxSilentCorrectionSeconds) {
        Audit(session, platform::lcClock(), "clock.corrected",
              {{"seconds", SignedText(byWallClock - session.ExamUseTime)},
               {"remaining", std::to_string(byWallClock)}});
    }
    if (byWallClock < session.ExamUseTime) {
        session.ExamUseTime = static_cast<std::int32_t>(
            std::max<std::int64_t>(byWallClock, std::numeric_limits<std::int32_t>::min()));
    }
    session.StartTick = TickSeconds();
    session.ClockCheckpoint = session.ExamUseTime;
    // The time in memory stays right; a failed store is retried at the next tick.
    checkpointPending_ = !Stored([this] { StoreCheckpoint(); });
    session.CheckpointCountdown = CheckpointTicks;
}

// A write of the session row that fails twice in a row is reported to the examinee once, so that the
// invigilator can step in before a restart would resume from an old remaining time.
bool ExamClock::Stored(const std::function<void()>& write) {
    try {
        write();
        failedWrites_ = 0;
        return true;
    } catch (const std::exception& error) {
        qCWarning(platform::lcClock, "cannot store the exam time in the session row: %s", error.what());
        if (++failedWrites_ == 2) {
            host_.ShowWarning(WarningLineBreaks(std::string(TimeNotStoredText) + "\r" + error.what()));
        }
        return false;
    }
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
