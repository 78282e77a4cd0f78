/*
 * Plays an exam client for the simulator: it keeps a status record, a countdown and a timer that
 * now and then adds an answer, and answers room commands by changing that state. Status copies the
 * record with the current remaining time; Pass checks the state, applies the command and calls
 * done exactly once on every path.
 */
#include "simulated_client.h"

#include <QDateTime>
#include <algorithm>

namespace vantrel::qorvane {

namespace {

// Ninety minutes of exam time, 5400 seconds.
constexpr std::int64_t kExamSeconds = 90 * 60;
constexpr int kQuestions = 40;
// An extension never leaves less than two minutes.
constexpr std::int64_t kShortestRemaining = 120;
constexpr int kHandInMs = 1500;

}  // namespace

SimulatedClient::SimulatedClient(int seat, unsigned seed) : random_(seed) {
    status_.clientVersion = VANTREL_VERSION " (simulated)";
    status_.total = kQuestions;
    status_.state = room::WorkstationState::WaitingForLogin;
    // Most examinees are in their exam already; every seventh still waits at the login.
    if (seat % 7 != 0) {
        LogIn("2026" + std::to_string(100000 + seat));
        status_.answered = static_cast<int>(random_() % 10);
        // Overrides the full time LogIn set: a logged-in seat starts with 0 to 599 seconds already
        // gone.
        SetRemaining(kExamSeconds - static_cast<std::int64_t>(random_() % 600));
    }
    // Each examinee ticks every 3 to 7 seconds, so the simulated workstations do not change in
    // step.
    examinee_.setInterval(3000 + static_cast<int>(random_() % 4000));
    connect(&examinee_, &QTimer::timeout, this, &SimulatedClient::MaybeAnswer);
    examinee_.start();
}

void SimulatedClient::LogIn(const std::string& ticket) {
    status_.ticket = ticket;
    status_.examinee = "考生" + ticket.substr(ticket.size() - 3);
    status_.state = room::WorkstationState::InExam;
    SetRemaining(kExamSeconds);
}

std::int64_t SimulatedClient::Remaining() const {
    // The clock runs only in the exam; in any other state the remaining time stays frozen at
    // remainingAtStart_.
    return status_.state == room::WorkstationState::InExam ? remainingAtStart_ - clock_.elapsed() / 1000
                                                           : remainingAtStart_;
}

void SimulatedClient::SetRemaining(std::int64_t seconds) {
    remainingAtStart_ = seconds;
    clock_.start();
}

void SimulatedClient::MaybeAnswer() {
    if (status_.state == room::WorkstationState::InExam && status_.answered < status_.total &&
        random_() % 4 == 0) {
        ++status_.answered;
        status_.lastAnswerAt = QDateTime::currentSecsSinceEpoch();
        // A simulated workstation's room copy follows each answer at once.
        status_.lastCopyAt = status_.lastAnswerAt;
    }
}

room::WorkstationStatus SimulatedClient::Status() const {
    room::WorkstationStatus status = status_;
    status.remainingSeconds = Remaining();
    return status;
}

void SimulatedClient::Pass(const room::RoomCommand& command, Done done) {
    using room::CommandKind;
    using room::Outcome;
    const bool inExam = status_.state == room::WorkstationState::InExam;
    // Once Quit has set NoClient, every later command, Login included, gets this outcome.
    if (status_.state == room::WorkstationState::NoClient) {
        done(Outcome::NoClient, "考试客户端没有运行");
        return;
    }
    switch (command.kind) {
        case CommandKind::Extend:
        case CommandKind::Typing:
        case CommandKind::Submit:
            if (!inExam) {
                done(Outcome::Refused, "没有考生在考试");
                return;
            }
            if (command.kind == CommandKind::Extend) {
                // number counts minutes and may be negative: with 300 seconds left, Extend -10
                // gives max(120, -300), so 120 seconds; the clock restarts from there.
                SetRemaining(std::max(kShortestRemaining, Remaining() + 60 * command.number));
            } else if (command.kind == CommandKind::Submit) {
                // Freezes the time left at the moment of hand-in, before the state change stops
                // the countdown.
                remainingAtStart_ = Remaining();
                status_.state = room::WorkstationState::HandingIn;
                // With this as the context object the delayed hand-in is dropped if the client is
                // destroyed first.
                QTimer::singleShot(kHandInMs, this,
                                   [this] { status_.state = room::WorkstationState::HandedIn; });
            }
            break;
        case CommandKind::Login:
            if (status_.state != room::WorkstationState::WaitingForLogin) {
                done(Outcome::Refused, "登录窗口没有打开");
                return;
            }
            // The command's number stands in for the seat when building the ticket.
            LogIn("2026" + std::to_string(100000 + command.number));
            break;
        case CommandKind::Quit:
            status_.state = room::WorkstationState::NoClient;
            break;
        case CommandKind::StorageAllow:
        case CommandKind::StorageBlock:
            break;
    }
    done(Outcome::Applied, {});
}

}  // namespace vantrel::qorvane
