/*
 * Turns each client message from the companion into an action on the exam session and the main
 * bar. HandleClientCommand switches on the command code in lParam and takes wParam as the
 * argument. It first stores the sender in a thread-local string that every audit helper appends,
 * so those helpers only make sense during that call. A time change is checked twice before the
 * session changes: once on the minutes, then on the resulting remaining time. Answers go back
 * through Reply, which posts only while a companion window is known, and WatchWaitingCompanion is
 * polled separately to release a network submission whose companion window disappeared.
 */
#include "submit/client_link.h"

#include <algorithm>
#include <optional>

#include "platform/clock.h"
#include "platform/log_categories.h"
#include "platform/messenger.h"
#include "services/string_utils.h"
#include "session/exam_audit.h"
#include "session/exam_time_bounds.h"
#include "session/hand_in_record.h"

namespace vantrel::submit {

namespace {

// A time change of more than a week either way is not a command anybody gave.
constexpr std::int64_t kLargestMinuteChange = 7 * 24 * 60;
// The number appended to the address in an automatic login is a seat number.
constexpr std::uint64_t kLargestSeatNumber = 99999;

// Who sent the command being handled, for the audit trail.
thread_local std::string commandSender;

// Both audit helpers start from these two values; wParam is shown signed so that a negative minute
// change reads as -30 rather than a huge unsigned number.
std::vector<AuditValue> CommandValues(const platform::WindowMessage& message) {
    return {{"command", std::to_string(message.lParam)},
            {"argument", std::to_string(static_cast<std::int64_t>(message.wParam))}};
}

// Records a message that was refused or ignored, with its reason and the sender stored by
// HandleClientCommand; the message has no other effect.
void LogIgnored(const app::ExamSession& session, const platform::WindowMessage& message, const char* why) {
    std::vector<AuditValue> values = CommandValues(message);
    values.push_back({"reason", why});
    values.push_back({"sender", commandSender});
    app::Audit(session, platform::lcCompanion(), "companion.refused", std::move(values));
}

void LogAccepted(const app::ExamSession& session, const platform::WindowMessage& message) {
    std::vector<AuditValue> values = CommandValues(message);
    values.push_back({"sender", commandSender});
    app::Audit(session, platform::lcCompanion(), "companion.accepted", std::move(values));
}

// Audits a time change that was applied; remaining is the new value of the changed clock in
// seconds, as the caller set it.
void LogTimeChange(const app::ExamSession& session, const char* clock, std::int32_t minutes,
                   std::int32_t remaining) {
    app::Audit(session, platform::lcClock(), "time.changed",
               {{"clock", clock},
                {"by", "companion"},
                {"minutes", app::SignedText(minutes)},
                {"remaining", std::to_string(remaining)},
                {"sender", commandSender}});
}

// Posts to the companion window remembered in the session; while ClientWindow is 0 (none seen yet,
// or after Leaving) the reply is dropped without a trace.
void Reply(app::AppContext& context, std::uint64_t wParam, std::int64_t lParam) {
    if (context.session.ClientWindow != 0) {
        context.messenger.PostMessage(context.session.ClientWindow, platform::ClientMessage, wParam, lParam);
    }
}

// wParam carries a signed number of minutes as the companion's two's complement.
bool SignedMinutes(const app::ExamSession& session, const platform::WindowMessage& message,
                   std::int32_t& minutes) {
    // Reading the unsigned wParam as signed turns 2^64-30 into -30; anything beyond a week either
    // way (±10080 minutes) is refused before the narrowing cast below.
    const auto value = static_cast<std::int64_t>(message.wParam);
    if (value < -kLargestMinuteChange || value > kLargestMinuteChange) {
        LogIgnored(session, message, "the time change is out of range");
        return false;
    }
    minutes = static_cast<std::int32_t>(value);
    return true;
}

// Examples: 150 seconds gives 2 and -90 seconds gives -1, which travels as the two's complement in
// the unsigned word.
std::uint64_t MinutesReply(std::int32_t seconds) {
    // Whole minutes, truncated toward zero; the companion reads the reply as a signed number.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(seconds / 60));
}

// A remaining time after a change of minutes (computed in 64 bits), or nothing (logged) when it would
// exceed a day: however many extensions arrive, the time never wraps around into an early end.
std::optional<std::int64_t> ChangedTime(const app::ExamSession& session, std::int32_t seconds,
                                        std::int32_t minutes, const platform::WindowMessage& message) {
    // Both operands are widened before multiplying, so a week of minutes times 60 plus any int32
    // stays exact; only the upper bound is checked here, and each caller decides what a negative
    // result becomes.
    const std::int64_t changed = std::int64_t{seconds} + std::int64_t{minutes} * 60;
    if (changed > app::LongestRemainingSeconds) {
        LogIgnored(session, message, "the remaining time would exceed a day");
        return std::nullopt;
    }
    return changed;
}

void ExtendExamTime(app::AppContext& context, const platform::WindowMessage& message) {
    std::int32_t minutes = 0;
    app::ExamSession& s = context.session;
    if (!SignedMinutes(s, message, minutes)) {
        return;
    }
    const std::optional<std::int64_t> changed = ChangedTime(s, s.ExamUseTime, minutes, message);
    if (!changed) {
        return;
    }
    // A cut never leaves less than 120 seconds: 600 seconds with -30 minutes gives -1200, which
    // becomes 120.
    s.ExamUseTime = static_cast<std::int32_t>(std::max<std::int64_t>(*changed, 120));
    // StartTick (whole seconds of the tick count) and ClockCheckpoint are reset together with
    // ExamUseTime, so the new remaining time is measured from now.
    s.StartTick = static_cast<std::int64_t>(context.clock.TickCountMs() / 1000);
    s.ClockCheckpoint = s.ExamUseTime;
    LogTimeChange(s, "exam", minutes, s.ExamUseTime);
    // The reply carries the new remaining exam time in whole minutes.
    Reply(context, MinutesReply(s.ExamUseTime), link::ExamTimeChanged);
}

// Keeps the session flag and the bar's display in step.
void SetLinkState(app::AppContext& context, ClientLinkHost& host, bool online) {
    context.session.ClientOnline = online;
    host.ShowLinkState(online);
}

// A companion that goes offline or away will not deliver: a network submission that waits continues with
// the package route.
void CompanionWentAway(ClientLinkHost& host) {
    // The false result (nothing waiting) is ignored here, unlike for an explicit answer about a
    // network submission.
    host.ContinueSubmission(false);
}

// A success or failure report that arrives with no submission waiting is only audited.
void AnswerNetworkSubmission(const app::ExamSession& session, ClientLinkHost& host,
                             const platform::WindowMessage& message, bool succeeded) {
    if (!host.ContinueSubmission(succeeded)) {
        LogIgnored(session, message, "no submission is waiting for the network");
    }
}

}  // namespace

// Every dot is removed, then n is appended as decimal digits with no separator.
std::string AutomaticLoginTicket(const std::string& localAddress, std::uint64_t n) {
    return ReplaceAll(localAddress, ".", "") + std::to_string(n);
}

// FindWindow gives the current companion window of the class; any difference from the window
// recorded for the waiting submission, including none found, counts as the companion gone.
void WatchWaitingCompanion(app::AppContext& context, ClientLinkHost& host) {
    const auto& waiting = context.session.NetworkSubmission;
    if (waiting && context.messenger.FindWindow(CompanionWindowClass) != waiting->companion) {
        CompanionWentAway(host);
    }
}

void HandleClientCommand(app::AppContext& context, ClientLinkHost& host,
                         const platform::WindowMessage& message, const std::string& sender) {
    app::ExamSession& s = context.session;
    // Set before anything else so that every audit entry written during this call names this
    // sender; it is not cleared afterwards.
    commandSender = sender;
    // Messages of any other type are never dispatched, whatever their lParam.
    if (message.msg != platform::ClientMessage) {
        LogIgnored(s, message, "not a command message");
        return;
    }
    switch (message.lParam) {
        case link::Quit:
            LogAccepted(s, message);
            host.closeapp();
            return;
        case link::ExtendExamTime:
            ExtendExamTime(context, message);
            return;
        // Works like the exam time but without the 120-second floor: the stored value comes from
        // HeldRemainingSeconds, and the reply carries the bar handle rather than the minutes.
        case link::ExtendTypingTime: {
            std::int32_t minutes = 0;
            if (!SignedMinutes(s, message, minutes)) {
                return;
            }
            if (const auto changed = ChangedTime(s, s.TypingUseTime, minutes, message)) {
                s.TypingUseTime = app::HeldRemainingSeconds(*changed);
                LogTimeChange(s, "typing", minutes, s.TypingUseTime);
                Reply(context, host.BarHandle(), link::TypingTimeChanged);
            }
            return;
        }
        case link::AskRemainingTime:
            // Answers at once with the remaining exam time in minutes; nothing is audited.
            Reply(context, MinutesReply(s.ExamUseTime), link::RemainingTime);
            return;
        case link::Online:
            app::Audit(s, platform::lcCompanion(), "companion.link", {{"state", "online"}});
            SetLinkState(context, host, true);
            return;
        // Unlike Online, Offline also hands a waiting network submission on to the package route.
        case link::Offline:
            app::Audit(s, platform::lcCompanion(), "companion.link", {{"state", "offline"}});
            SetLinkState(context, host, false);
            CompanionWentAway(host);
            return;
        case link::NetworkSubmissionDone:
            AnswerNetworkSubmission(s, host, message, true);
            return;
        case link::NetworkSubmissionFailed:
            AnswerNetworkSubmission(s, host, message, false);
            return;
        case link::ForceSubmission:
            // Nobody to hand in: a package of nobody would be written and the workstation's client end.
            if (s.ExamineeId.empty()) {
                LogIgnored(s, message, "no examinee is logged in");
                return;
            }
            // A forced submission is refused once a submission has started or a handed-in record
            // is stored.
            if (s.SubmissionStarted || app::HandedInExamineeStored(s)) {
                LogIgnored(s, message, "the examinee has submitted already");
                return;
            }
            LogAccepted(s, message);
            host.ForceSubmission("强制交卷");
            return;
        case link::Leaving:
            // Forgetting the window stops every later Reply until Started finds the companion
            // again.
            s.ClientWindow = 0;
            SetLinkState(context, host, false);
            CompanionWentAway(host);
            return;
        case link::Started:
            // The window is looked up by class; if none is found, ClientWindow stays 0 and neither
            // reply below is posted.
            s.ClientWindow = context.messenger.FindWindow(CompanionWindowClass);
            Reply(context, host.BarHandle(), link::Present);
            // A companion that comes (back) during an exam learns who sits here, as at the login.
            if (!s.ExamineeId.empty() && !s.SubmissionStarted && !app::HandedInExamineeStored(s)) {
                Reply(context, host.BarHandle(), link::LoggedIn);
            }
            return;
        case link::AutomaticLogin:
            // Seat numbers go up to 99999, so the ticket gains at most five digits.
            if (message.wParam > kLargestSeatNumber) {
                LogIgnored(s, message, "the seat number is out of range");
            } else if (!host.LogInAutomatically(AutomaticLoginTicket(s.LocalAddress, message.wParam),
                                                AutomaticLoginPassword)) {
                LogIgnored(s, message, "no login window takes input now");
            } else {
                LogAccepted(s, message);
            }
            return;
        case link::StorageSwitch:
            LogAccepted(s, message);
            // Only an argument of exactly 1 unblocks storage; 0 and every other value block it.
            host.SetStorageBlocked(message.wParam != 1);
            return;
        // These codes are dropped without an audit entry, unlike unknown codes.
        case 11:
        case link::ExamTimeChanged:
        case link::TypingTimeChanged:
        case link::RemainingTime:
            return;  // the client's own replies: nothing to do
        default:
            // Everything else, including the companion's answers about live copies, is audited as
            // an unknown command.
            LogIgnored(s, message, "unknown command");
            return;
    }
}

}  // namespace vantrel::submit
