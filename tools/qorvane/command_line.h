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
    // The settings file whose section [room] names the room's broker; the service's settings when not given.
    std::optional<std::string> room;
};

// What "qorvane simulate" is told: the room's workstation settings files, which of them and how loud.
struct SimulateOptions {
    std::string folder;
    int first = 1;
    int count = 1 << 30;
    bool verbose = false;
};

// The command line as read: what to do, with its options, or the help to print, or why it is refused.
struct CommandLine {
    enum class Action { Serve, Send, Simulate, ShowHelp, Refuse };
    Action action = Action::Refuse;
    ServeOptions serve;
    SimulateOptions simulate;
    // Send: the exam client's command, or a request of the companion itself, with its text.
    platform::WindowMessage command{};
    std::string commandText;
    // ShowHelp: the help; Refuse: what is wrong (naming the option or word) and the help of the command.
    std::string text;
};

// Reads the arguments (the program's name first): "serve [options]", "send COMMAND [NUMBER]",
// "simulate FOLDER [options]" or a help request ("--help", also after a command).
CommandLine ReadCommandLine(const QStringList& arguments);

}  // namespace vantrel::qorvane
