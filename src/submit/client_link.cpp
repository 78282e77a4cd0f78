#include "submit/client_link.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "platform/clock.h"
#include "platform/messenger.h"
#include "services/string_utils.h"
#include "session/exam_time_bounds.h"
#include "session/hand_in_record.h"

namespace vantrel::submit {

namespace {

// A time change of more than a week either way is not a command anybody gave.
constexpr std::int64_t kLargestMinuteChange = 7 * 24 * 60;
// The number appended to the address in an automatic login is a seat number.
constexpr std::uint64_t kLargestSeatNumber = 99999;

void LogIgnored(const platform::WindowMessage& message, const char* why) {
    std::cerr << "vantrel: ignored companion message (lParam " << message.lParam << ", wParam "
              << message.wParam << "): " << why << "\n";
}

void Reply(app::AppContext& context, std::uint64_t wParam, std::int64_t lParam) {
    if (context.session.ClientWindow != 0) {
        context.messenger.PostMessage(context.session.ClientWindow, platform::ClientMessage, wParam, lParam);
    }
}

// wParam carries a signed number of minutes as the companion's two's complement.
bool SignedMinutes(const platform::WindowMessage& message, std::int32_t& minutes) {
    const auto value = static_cast<std::int64_t>(message.wParam);
    if (value < -kLargestMinuteChange || value > kLargestMinuteChange) {
        LogIgnored(message, "the time change is out of range");
        return false;
    }
    minutes = static_cast<std::int32_t>(value);
    return true;
}

std::uint64_t MinutesReply(std::int32_t seconds) {
    // Whole minutes, truncated toward zero; the companion reads the reply as a signed number.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(seconds / 60));
}

// A remaining time after a change of minutes (computed in 64 bits), or nothing (logged) when it would
// exceed a day: however many extensions arrive, the time never wraps around into an early end.
std::optional<std::int64_t> ChangedTime(std::int32_t seconds, std::int32_t minutes,
                                        const platform::WindowMessage& message) {
    const std::int64_t changed = std::int64_t{seconds} + std::int64_t{minutes} * 60;
    if (changed > app::LongestRemainingSeconds) {
        LogIgnored(message, "the remaining time would exceed a day");
        return std::nullopt;
    }
    return changed;
}

void ExtendExamTime(app::AppContext& context, const platform::WindowMessage& message) {
    std::int32_t minutes = 0;
    app::ExamSession& s = context.session;
    if (!SignedMinutes(message, minutes)) {
        return;
    }
    const std::optional<std::int64_t> changed = ChangedTime(s.ExamUseTime, minutes, message);
    if (!changed) {
        return;
    }
    s.ExamUseTime = static_cast<std::int32_t>(std::max<std::int64_t>(*changed, 120));
    s.StartTick = static_cast<std::int64_t>(context.clock.TickCountMs() / 1000);
    s.ClockCheckpoint = s.ExamUseTime;
    Reply(context, MinutesReply(s.ExamUseTime), link::ExamTimeChanged);
}

void SetLinkState(app::AppContext& context, ClientLinkHost& host, bool online) {
    context.session.ClientOnline = online;
    host.ShowLinkState(online);
}

// A companion that goes offline or away will not deliver: a network submission that waits continues with
// the package route.
void CompanionWentAway(ClientLinkHost& host) {
    host.ContinueSubmission(false);
}

void AnswerNetworkSubmission(ClientLinkHost& host, const platform::WindowMessage& message, bool succeeded) {
    if (!host.ContinueSubmission(succeeded)) {
        LogIgnored(message, "no submission is waiting for the network");
    }
}

}  // namespace

std::string AutomaticLoginTicket(const std::string& localAddress, std::uint64_t n) {
    return ReplaceAll(localAddress, ".", "") + std::to_string(n);
}

void WatchWaitingCompanion(app::AppContext& context, ClientLinkHost& host) {
    const auto& waiting = context.session.NetworkSubmission;
    if (waiting && context.messenger.FindWindow(CompanionWindowClass) != waiting->companion) {
        CompanionWentAway(host);
    }
}

void HandleClientCommand(app::AppContext& context, ClientLinkHost& host,
                         const platform::WindowMessage& message) {
    if (message.msg != platform::ClientMessage) {
        LogIgnored(message, "not a command message");
        return;
    }
    app::ExamSession& s = context.session;
    switch (message.lParam) {
        case link::Quit:
            host.closeapp();
            return;
        case link::ExtendExamTime:
            ExtendExamTime(context, message);
            return;
        case link::ExtendTypingTime: {
            std::int32_t minutes = 0;
            if (!SignedMinutes(message, minutes)) {
                return;
            }
            if (const auto changed = ChangedTime(s.TypingUseTime, minutes, message)) {
                s.TypingUseTime = app::HeldRemainingSeconds(*changed);
                Reply(context, host.BarHandle(), link::TypingTimeChanged);
            }
            return;
        }
        case link::AskRemainingTime:
            Reply(context, MinutesReply(s.ExamUseTime), link::RemainingTime);
            return;
        case link::Online:
            SetLinkState(context, host, true);
            return;
        case link::Offline:
            SetLinkState(context, host, false);
            CompanionWentAway(host);
            return;
        case link::NetworkSubmissionDone:
            AnswerNetworkSubmission(host, message, true);
            return;
        case link::NetworkSubmissionFailed:
            AnswerNetworkSubmission(host, message, false);
            return;
        case link::ForceSubmission:
            // Nobody to hand in: a package of nobody would be written and the workstation's client end.
            if (s.ExamineeId.empty()) {
                LogIgnored(message, "no examinee is logged in");
                return;
            }
            if (s.SubmissionStarted || app::HandedInExamineeStored(s)) {
                LogIgnored(message, "the examinee has submitted already");
                return;
            }
            host.ForceSubmission("强制交卷");
            return;
        case link::Leaving:
            s.ClientWindow = 0;
            SetLinkState(context, host, false);
            CompanionWentAway(host);
            return;
        case link::Started:
            s.ClientWindow = context.messenger.FindWindow(CompanionWindowClass);
            Reply(context, host.BarHandle(), link::Present);
            return;
        case link::AutomaticLogin:
            if (message.wParam > kLargestSeatNumber) {
                LogIgnored(message, "the seat number is out of range");
            } else if (!host.LogInAutomatically(AutomaticLoginTicket(s.LocalAddress, message.wParam),
                                                AutomaticLoginPassword)) {
                LogIgnored(message, "no login window takes input now");
            }
            return;
        case link::StorageSwitch:
            host.SetStorageBlocked(message.wParam != 1);
            return;
        case 11:
        case link::ExamTimeChanged:
        case link::TypingTimeChanged:
        case link::RemainingTime:
            return;  // the client's own replies: nothing to do
        default:
            LogIgnored(message, "unknown command");
            return;
    }
}

}  // namespace vantrel::submit
