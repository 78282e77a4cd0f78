#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "session/app_context.h"

namespace vantrel::app {

// Remaining seconds at which the examinee is warned that the end is near.
inline constexpr std::int32_t FinalWarningSeconds = 120;
// Seconds of grace after the exam time is up; the clock submits when they are used up.
inline constexpr std::int32_t GraceSeconds = 120;
// Ticks between two corrections against the wall clock (each also stores the remaining time).
inline constexpr std::int32_t CheckpointTicks = 35;

inline constexpr const char* FinalWarningText =
    "考试时间只剩2分钟！请提前保存操作题结果，时间到，系统将自动上交已保存的结果！";
inline constexpr const char* TimeUpWarningText =
    "考试时间已到！请速保存操作题结果，系统将在2分钟后自动关闭！";
inline constexpr const char* AutomaticSubmissionText = "时间到，自动交卷...";
// Shown when the remaining time could not be stored twice in a row (the cause follows on a second line).
inline constexpr const char* TimeNotStoredText = "考试时间保存失败，请与监考联系";
// Closes the note that the automatic submission stores with the completion report.
inline constexpr const char* SubmissionFollowsText = "确定后将开始交卷。";

// What the countdown shows: the exam time left while it lasts ("m 分 s 秒"), then the grace time left.
struct Countdown {
    std::string text;
    bool grace = false;  // shown in red; the exam time is shown in blue
};
Countdown CountdownFor(std::int32_t remainingSeconds);

// What the exam clock asks of the main bar and the windows around it.
class ExamClockHost {
  public:
    virtual ~ExamClockHost() = default;

    // Replaces an open warning with a new one showing text.
    virtual void ShowWarning(const std::string& text) = 0;
    // Backs up the theory answers; a failure is the host's to ignore.
    virtual void BackUpTheoryAnswers() = 0;
    // Enables and shows the answer window when something left it disabled.
    virtual void ReviveAnswerWindow() = 0;
    virtual void ShowCountdown(const Countdown& countdown) = 0;

    // The automatic submission, in this order: stop the clock and "查询", show that time is up (with a
    // beep); the completion report; lock the exam windows and the bar's buttons; submit.
    virtual void StopClockForSubmission() = 0;
    virtual std::string CompletionReport() = 0;
    virtual void LockForSubmission() = 0;
    virtual void SubmitAtTimeUp() = 0;

  protected:
    ExamClockHost() = default;
    ExamClockHost(const ExamClockHost&) = default;
    ExamClockHost& operator=(const ExamClockHost&) = default;
};

// The exam clock, ticked once a second while the exam runs. It counts ExamUseTime down, warns two minutes
// before the end and at the end, runs the grace countdown, and submits when the grace time is used up.
// Every CheckpointTicks ticks it pulls the remaining time back to the wall clock (never forward: a clock
// that fell behind because the machine was busy must not hand out extra time) and stores it in the
// session row, so that a restarted client resumes from there.
class ExamClock {
  public:
    ExamClock(AppContext& context, ExamClockHost& host);

    void Tick();

  private:
    bool Reached(std::int32_t remaining, std::int32_t mark) const;
    void Submit(std::int32_t remaining);
    void ReadSessionNames();
    void TakeCheckpoint();
    void StoreCheckpoint();
    // Runs a write of the session row; false when it failed. The second failure in a row warns.
    bool Stored(const std::function<void()>& write);
    std::int64_t TickSeconds();

    AppContext& context_;
    ExamClockHost& host_;
    // The remaining time the previous tick left behind; none before the first tick.
    std::optional<std::int32_t> leftByLastTick_;
    // A checkpoint that could not be stored is retried at the next tick.
    bool checkpointPending_ = false;
    // Session row writes that failed in a row.
    int failedWrites_ = 0;
};

}  // namespace vantrel::app
