#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/window_message.h"

namespace vantrel::qorvane {

// The exam client's commands as invigilators give them ("qorvane send extend 10"): the client message
// with its command code and argument. Nothing for words that are not a command.
std::optional<platform::WindowMessage> ParseCommand(const std::vector<std::string>& words);

// Why the companion does not pass a command on to the exam client; empty when it does. Only the commands
// of the link pass, with arguments in range: no time change of more than a day either way (the client
// bounds the remaining time as well), a seat number of at most five digits, storage 0 or 1.
std::string RefusalOf(const platform::WindowMessage& command);

// The command as an invigilator types it, for logs and answers ("extend 10").
std::string Describe(const platform::WindowMessage& command);

// What a message of the link means, for the printed log.
const char* MeaningOf(std::int64_t lParam);

}  // namespace vantrel::qorvane
