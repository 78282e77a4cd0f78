#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::room {

// What a workstation is doing, as its companion sees the exam client.
enum class WorkstationState {
    NoClient,         // the exam client is not running
    WaitingForLogin,  // the client runs and shows its login
    InExam,           // an examinee is answering
    HandingIn,        // the hand-in runs
    HandedIn,         // the answer package is made
    Ended,            // the client ended after the exam
};

// The word a state travels as, and back; nothing for a word that is no state.
const char* StateWord(WorkstationState state);
std::optional<WorkstationState> StateFromWord(const std::string& word);

// One workstation's report. Times are seconds since the epoch (UTC); 0 when unknown.
struct WorkstationStatus {
    std::string workstation;  // the broker account and name of the workstation
    std::string address;
    std::string seat;
    std::string ticket;
    std::string examinee;
    WorkstationState state = WorkstationState::NoClient;
    std::int64_t remainingSeconds = 0;
    int answered = 0;
    int total = 0;
    std::int64_t lastAnswerAt = 0;
    std::string clientVersion;
    // The room's copy of the examinee's answers: when the last one was proven in the collection folder, and
    // whether it is late (the last copy failed, or an answer stored a while ago is not in it yet).
    std::int64_t lastCopyAt = 0;
    bool copyLate = false;

    bool operator==(const WorkstationStatus&) const = default;
};

// The commands an invigilator gives workstations.
enum class CommandKind { Extend, Typing, Submit, StorageAllow, StorageBlock, Quit, Login };

const char* CommandWord(CommandKind kind);
std::optional<CommandKind> CommandFromWord(const std::string& word);
// Whether the command takes a number (minutes, or the seat of a login).
bool TakesNumber(CommandKind kind);

struct RoomCommand {
    std::string id;      // unique per command, chosen by the sender
    std::string sender;  // the invigilator's broker account; set from where the broker let it through
    CommandKind kind = CommandKind::Extend;
    std::int64_t number = 0;

    bool operator==(const RoomCommand&) const = default;
};

// "extend 10", "submit": the command as an invigilator says it, for logs and records.
std::string Describe(const RoomCommand& command);

// A workstation's answer to a command.
enum class Outcome {
    Applied,   // the exam client took it
    Refused,   // the companion or the client did not take it (reason says why)
    NoClient,  // no exam client runs on the workstation
};

const char* OutcomeWord(Outcome outcome);
std::optional<Outcome> OutcomeFromWord(const std::string& word);

struct CommandAck {
    std::string commandId;
    std::string workstation;
    Outcome outcome = Outcome::Applied;
    std::string reason;

    bool operator==(const CommandAck&) const = default;
};

}  // namespace vantrel::room
