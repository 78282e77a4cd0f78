#pragma once

#include <QStringList>
#include <optional>
#include <string>

#include "platform/window_message.h"

namespace vantrel::qorvane {

// What "qorvane serve" is told; the collection folder, when not given, comes from the settings file.
struct ServeOptions {
    std::string config;
    std::optional<std::string> collect;
    std::string socketDir;
    int pollSeconds = 5;
    std::string invigilatorGroup;
    std::string examGroup;
};

// The command line as read: what to do, with its options, or the help to print, or why it is refused.
struct CommandLine {
    enum class Action { Serve, Send, ShowHelp, Refuse };
    Action action = Action::Refuse;
    ServeOptions serve;
    // Send: the exam client's command, or a request of the companion itself, with its text.
    platform::WindowMessage command{};
    std::string commandText;
    // ShowHelp: the help; Refuse: what is wrong (naming the option or word) and the help of the command.
    std::string text;
};

// Reads the arguments (the program's name first): "serve [options]", "send COMMAND [NUMBER]" or a help
// request ("--help", also after either command).
CommandLine ReadCommandLine(const QStringList& arguments);

}  // namespace vantrel::qorvane
