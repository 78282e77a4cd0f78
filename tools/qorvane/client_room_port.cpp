/*
 * Tracks one exam client for the room from the link messages it sees, and carries the room's
 * commands to that client. Observe moves status_ through WaitingForLogin, InExam, HandingIn,
 * HandedIn, Ended and NoClient, and records login, remaining time and answer counts. Status adds a
 * live clock drift and copy health to that snapshot. Pass turns a room command into one posted
 * message. Extend and typing commands then wait in a single slot, awaiting_, until either Observe
 * sees the matching reply code or replyWait_ fires.
 */
#include "client_room_port.h"

#include <QDateTime>

#include "commands.h"
#include "submit/client_link.h"

namespace vantrel::qorvane {

namespace link = submit::link;
using room::WorkstationState;

ClientRoomPort::ClientRoomPort(Post post, CopyHealthOf copyHealth)
    : post_(std::move(post)), copyHealth_(std::move(copyHealth)) {
    // sinceRemaining_ is started here so that Status has a valid elapsed time before the client
    // has answered any remaining-time question.
    status_.clientVersion = VANTREL_VERSION;
    sinceRemaining_.start();
    ask_.setInterval(AskSeconds * 1000);
    connect(&ask_, &QTimer::timeout, this, &ClientRoomPort::AskRemaining);
    ask_.start();
    replyWait_.setSingleShot(true);
    // Single-shot timer, started by Pass for ReplyWaitMs (3000 ms). If no reply comes, the waiting
    // command is refused with a message. The callback is moved out and the slot cleared before it
    // is called, so the callback may start another awaited command.
    connect(&replyWait_, &QTimer::timeout, this, [this] {
        if (awaiting_) {
            auto done = std::move(awaiting_);
            awaiting_ = nullptr;
            awaitedReply_.reset();
            done(room::Outcome::Refused, "考试客户端没有回答");
        }
    });
}

void ClientRoomPort::AskRemaining() {
    // Outside an exam there is no clock to ask about. The 15 s timer therefore posts nothing in
    // any other state.
    if (status_.state == WorkstationState::InExam) {
        post_(0, link::AskRemainingTime);
    }
}

void ClientRoomPort::SetRemaining(std::int64_t seconds) {
    status_.remainingSeconds = seconds;
    sinceRemaining_.start();
}

void ClientRoomPort::Observe(const platform::WindowMessage& message, const std::string& text) {
    if (message.msg != platform::ClientMessage) {
        return;
    }
    switch (message.lParam) {
        case link::Present:
            // Presence resets only a workstation with no running exam: NoClient, Ended or
            // HandedIn. The reset clears ticket, name and counts but keeps the version. A repeated
            // Present during an exam leaves its progress untouched.
            if (status_.state == WorkstationState::NoClient || status_.state == WorkstationState::Ended ||
                status_.state == WorkstationState::HandedIn) {
                status_ = {};
                status_.clientVersion = VANTREL_VERSION;
                status_.state = WorkstationState::WaitingForLogin;
            }
            break;
        case link::LoggedIn:
            if (!text.empty()) {
                const link::LoginText login = link::ReadLoginText(text);
                status_.ticket = login.ticket;
                status_.examinee = login.name;
            }
            status_.state = WorkstationState::InExam;
            // The remaining time is asked for at once instead of waiting up to AskSeconds for the
            // timer.
            AskRemaining();
            break;
        case link::SubmitOverNetwork:
        case link::ForceSubmission:
            status_.state = WorkstationState::HandingIn;
            break;
        case link::NetworkSubmissionDone:
            status_.state = WorkstationState::HandedIn;
            break;
        case link::Ending:
            // A client that ends after its hand-in keeps "handed in": that is what the room needs to see.
            if (status_.state == WorkstationState::WaitingForLogin) {
                status_.state = WorkstationState::NoClient;
            } else if (status_.state != WorkstationState::HandedIn) {
                status_.state = WorkstationState::Ended;
            }
            break;
        case link::ExamTimeChanged:
        case link::RemainingTime:
            // Minutes, truncated: the clock is within a minute of it.
            SetRemaining(static_cast<std::int64_t>(message.wParam) * 60);
            break;
        case link::AnswersCounted:
            // Answers are counted only in an exam (its start may have come before the companion).
            if (status_.state == WorkstationState::WaitingForLogin ||
                status_.state == WorkstationState::NoClient) {
                status_.state = WorkstationState::InExam;
                AskRemaining();
            }
            // wParam packs three values: the low 32 bits hold the answered count, bits 32–62 the
            // total, and bit 63 flags a newly stored answer. For example, (1<<63)|(40<<32)|12
            // gives 12 of 40 and stamps lastAnswerAt with the current time.
            status_.answered = static_cast<int>(message.wParam & 0xffffffffu);
            status_.total = static_cast<int>((message.wParam >> 32) & 0x7fffffffu);
            if ((message.wParam >> 63) != 0) {
                status_.lastAnswerAt = QDateTime::currentSecsSinceEpoch();
            }
            break;
        default:
            break;
    }
    // Only the code Pass waits for completes the command. Any other message leaves it waiting. The
    // callback is cleared before it is called, for the same reason as the timeout.
    if (awaitedReply_ == message.lParam && awaiting_) {
        replyWait_.stop();
        auto done = std::move(awaiting_);
        awaiting_ = nullptr;
        awaitedReply_.reset();
        done(room::Outcome::Applied, {});
    }
}

room::WorkstationStatus ClientRoomPort::Status() const {
    room::WorkstationStatus status = status_;
    if (status.state == WorkstationState::InExam) {
        // The stored seconds age with the local clock. For example, an answer of 20 minutes gives
        // 1200; 45 s later Status reports 1155. Other states report the stored value as it stands.
        status.remainingSeconds -= sinceRemaining_.elapsed() / 1000;
    }
    if (!status.ticket.empty() && copyHealth_) {
        const LiveCopyHealth health = copyHealth_(status.ticket);
        if (health.lastGood) {
            status.lastCopyAt =
                std::chrono::duration_cast<std::chrono::seconds>(health.lastGood->time_since_epoch()).count();
        }
        // Late means a stored answer newer than the last good copy that is already more than 30 s
        // old. For example, an answer at 100, a copy at 90 and a current time of 140 give late. A
        // failed last copy also counts as late.
        const bool answerNotCopied =
            status.lastAnswerAt > status.lastCopyAt &&
            QDateTime::currentSecsSinceEpoch() - status.lastAnswerAt > CopyLateSeconds;
        status.copyLate = health.lastFailed || answerNotCopied;
    }
    return status;
}

void ClientRoomPort::Pass(const room::RoomCommand& command, Done done) {
    using room::CommandKind;
    std::int64_t code = 0;
    // The command's number is the default wParam. Storage commands replace it with 1 (allow) or 0
    // (block).
    std::uint64_t argument = static_cast<std::uint64_t>(command.number);
    std::optional<std::int64_t> reply;
    switch (command.kind) {
        case CommandKind::Extend:
            code = link::ExtendExamTime;
            reply = link::ExamTimeChanged;
            break;
        case CommandKind::Typing:
            code = link::ExtendTypingTime;
            reply = link::TypingTimeChanged;
            break;
        case CommandKind::Submit:
            code = link::ForceSubmission;
            break;
        case CommandKind::StorageAllow:
            code = link::StorageSwitch;
            argument = 1;
            break;
        case CommandKind::StorageBlock:
            code = link::StorageSwitch;
            argument = 0;
            break;
        case CommandKind::Quit:
            code = link::Quit;
            break;
        case CommandKind::Login:
            code = link::AutomaticLogin;
            break;
    }
    // The same bounds as the invigilators' commands on this workstation.
    if (const std::string refusal = RefusalOf({platform::ClientMessage, argument, code}); !refusal.empty()) {
        done(room::Outcome::Refused, "指令超出允许的范围：" + refusal);
        return;
    }
    // Only commands that expect a reply (Extend, Typing) use the single waiting slot. A second one
    // is refused while the first waits. Commands without a reply still pass.
    if (reply && awaiting_) {
        done(room::Outcome::Refused, "上一条指令还在等待考试客户端回答");
        return;
    }
    // A failed post completes the command at once as NoClient. The waiting slot is left untouched.
    if (!post_(argument, code)) {
        done(room::Outcome::NoClient, {});
        return;
    }
    if (!reply) {
        done(room::Outcome::Applied, {});
        return;
    }
    awaitedReply_ = reply;
    awaiting_ = std::move(done);
    replyWait_.start(ReplyWaitMs);
}

}  // namespace vantrel::qorvane
