/*
 * Maps the protocol's enums to the words they travel as, and back, through one fixed table per
 * enum. Lookup scans a table for a word and NameOf scans it for a value, both linearly, so both
 * directions always agree with the same table. States and outcomes both use "no-client", but they
 * sit in separate tables, so the two never clash.
 */
#include "room_protocol.h"

#include <array>
#include <utility>

namespace vantrel::room {

namespace {

// Compares whole words exactly and case-sensitively, and the first match wins. Any unknown word
// gives nullopt, and so does an empty word, because no table has one.
template <typename E, std::size_t N>
std::optional<E> Lookup(const std::array<std::pair<E, const char*>, N>& table, const std::string& word) {
    for (const auto& [value, name] : table) {
        if (word == name) {
            return value;
        }
    }
    return std::nullopt;
}

// Gives "" for a value missing from the table, such as an integer cast to the enum. The names are
// string literals, so the returned pointer stays valid for the whole run.
template <typename E, std::size_t N>
const char* NameOf(const std::array<std::pair<E, const char*>, N>& table, E value) {
    for (const auto& [entry, name] : table) {
        if (entry == value) {
            return name;
        }
    }
    return "";
}

// The template count N must equal the number of entries, so adding a state also means raising this
// 6.
constexpr std::array<std::pair<WorkstationState, const char*>, 6> kStates{{
    {WorkstationState::NoClient, "no-client"},
    {WorkstationState::WaitingForLogin, "waiting"},
    {WorkstationState::InExam, "in-exam"},
    {WorkstationState::HandingIn, "handing-in"},
    {WorkstationState::HandedIn, "handed-in"},
    {WorkstationState::Ended, "ended"},
}};

constexpr std::array<std::pair<CommandKind, const char*>, 7> kCommands{{
    {CommandKind::Extend, "extend"},
    {CommandKind::Typing, "typing"},
    {CommandKind::Submit, "submit"},
    {CommandKind::StorageAllow, "storage-allow"},
    {CommandKind::StorageBlock, "storage-block"},
    {CommandKind::Quit, "quit"},
    {CommandKind::Login, "login"},
}};

constexpr std::array<std::pair<Outcome, const char*>, 3> kOutcomes{{
    {Outcome::Applied, "applied"},
    {Outcome::Refused, "refused"},
    {Outcome::NoClient, "no-client"},
}};

}  // namespace

const char* StateWord(WorkstationState state) {
    return NameOf(kStates, state);
}

std::optional<WorkstationState> StateFromWord(const std::string& word) {
    return Lookup(kStates, word);
}

const char* CommandWord(CommandKind kind) {
    return NameOf(kCommands, kind);
}

std::optional<CommandKind> CommandFromWord(const std::string& word) {
    return Lookup(kCommands, word);
}

// Extend and Typing carry minutes, and Login carries the seat number; every other kind leaves
// number unused.
bool TakesNumber(CommandKind kind) {
    return kind == CommandKind::Extend || kind == CommandKind::Typing || kind == CommandKind::Login;
}

// {Extend, 10} gives "extend 10". {Submit, number 5} gives just "submit", because the number of a
// command that takes none is dropped.
std::string Describe(const RoomCommand& command) {
    std::string text = CommandWord(command.kind);
    if (TakesNumber(command.kind)) {
        text += " " + std::to_string(command.number);
    }
    return text;
}

const char* OutcomeWord(Outcome outcome) {
    return NameOf(kOutcomes, outcome);
}

std::optional<Outcome> OutcomeFromWord(const std::string& word) {
    return Lookup(kOutcomes, word);
}

}  // namespace vantrel::room
