/*
 * Turns an invigilator's words into a client message by matching them against a command table,
 * vets a message's code and argument against fixed bounds, and turns codes back into words for
 * logs. The argument travels in wParam as an unsigned 64-bit value and is read back as signed, so
 * negative numbers survive the round trip.
 */
#include "commands.h"

#include <charconv>

namespace vantrel::qorvane {
namespace {

constexpr std::int64_t kLargestMinuteChange = 24 * 60;
constexpr std::int64_t kLargestSeat = 99999;

struct Command {
    const char* word;
    std::int64_t code;
    bool number;  // takes a number
};
// Each entry pairs a word with its command code, and number decides whether exactly one argument
// word must follow. Storage is handled apart because it takes allow or block rather than a number.
constexpr Command kCommands[] = {
    {"quit", 10, false}, {"extend", 12, true},  {"typing", 14, true},
    {"time", 16, false}, {"submit", 22, false}, {"login", 25, true},
};

std::optional<std::int64_t> Integer(const std::string& text) {
    std::int64_t value = 0;
    // A leading plus is skipped before parsing because from_chars does not accept one; a minus
    // sign is left for from_chars to parse.
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    // Rejects an empty number ("" or a lone "+"), anything past 64 bits, and trailing characters,
    // so "10x" gives nothing while "+10" gives 10.
    if (begin == text.data() + text.size() || result.ec != std::errc() ||
        result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<platform::WindowMessage> ParseCommand(const std::vector<std::string>& words) {
    if (words.empty()) {
        return std::nullopt;
    }
    if (words[0] == "storage" && words.size() == 2 && (words[1] == "allow" || words[1] == "block")) {
        return platform::WindowMessage{platform::ClientMessage, words[1] == "allow" ? 1u : 0u, 26};
    }
    for (const Command& command : kCommands) {
        // A known word with the wrong count of words does not match, so "quit now" falls through
        // to the end and gives nothing.
        if (words[0] != command.word || words.size() != (command.number ? 2u : 1u)) {
            continue;
        }
        std::int64_t number = 0;
        if (command.number) {
            const auto parsed = Integer(words[1]);
            if (!parsed) {
                return std::nullopt;
            }
            number = *parsed;
        }
        // A negative number is cast to its unsigned form: "extend -30" puts 2^64 - 30 in wParam,
        // which RefusalOf reads back as -30 and lets pass.
        return platform::WindowMessage{platform::ClientMessage, static_cast<std::uint64_t>(number),
                                       command.code};
    }
    return std::nullopt;
}

std::string RefusalOf(const platform::WindowMessage& command) {
    if (command.msg != platform::ClientMessage) {
        return "not a command of the exam client";
    }
    const auto argument = static_cast<std::int64_t>(command.wParam);
    switch (command.lParam) {
        case 10:
        case 16:
        case 22:
            return {};
        case 12:
        case 14:
            return argument < -kLargestMinuteChange || argument > kLargestMinuteChange
                       ? "a time change of more than a day (1440 minutes) is refused"
                       : "";
        case 25:
            return argument < 0 || argument > kLargestSeat ? "a seat number has at most five digits" : "";
        case 26:
            // wParam is read unsigned here, so only 0 and 1 pass.
            return command.wParam > 1 ? "storage is allowed (1) or blocked (0)" : "";
        default:
            return "not a command of the exam client";
    }
}

std::string Describe(const platform::WindowMessage& command) {
    const auto argument = std::to_string(static_cast<std::int64_t>(command.wParam));
    // Storage is checked first because its code has no table entry; any wParam other than 1 reads
    // as block.
    if (command.lParam == 26) {
        return command.wParam == 1 ? "storage allow" : "storage block";
    }
    for (const Command& known : kCommands) {
        if (known.code == command.lParam) {
            return known.number ? std::string(known.word) + " " + argument : known.word;
        }
    }
    return "command " + std::to_string(command.lParam) + " " + argument;
}

const char* MeaningOf(std::int64_t lParam) {
    switch (lParam) {
        case 0:
            return "exam client present";
        case 1:
            return "exam client ending";
        case 2:
            return "examinee logged in";
        case 4:
            return "network submission requested";
        case 5:
            return "answer package handed over";
        case 13:
            return "exam time changed (minutes left)";
        case 15:
            return "typing time changed";
        case 17:
            return "minutes left";
        case 25:
            return "transfer export";
        case 27:
            return "storage blocking (1 blocked, 0 allowed)";
        case 28:
            return "live copy of the answers";
        case 29:
            return "answers counted";
        case 31:
            return "live copy of the examinee's files";
        default:
            return "unknown";
    }
}

}  // namespace vantrel::qorvane
