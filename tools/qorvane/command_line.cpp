/*
 * Turns the program's arguments into one CommandLine: an action plus that action's settings, or
 * the help or refusal text to show. A top-level parser takes the first positional word as the
 * command. Because options after it are treated as positional, everything that follows is handed
 * unparsed to a separate parser for serve, send or simulate. Each of those parsers is given
 * "program command" as its first argument, so errors and help name the command as it was called.
 * Refusals carry the reason followed by that parser's full help.
 */
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <utility>

#include "commands.h"
#include "platform/companion_endpoint.h"

namespace vantrel::qorvane {
namespace {

constexpr const char* kDefaultConfig = "/etc/vantrel/companion.conf";

CommandLine Line(CommandLine::Action action, std::string text = {}) {
    CommandLine line;
    line.action = action;
    line.text = std::move(text);
    return line;
}

// Qt's help option also offers help on Qt's own options, which this program does not take.
QCommandLineOption AddHelpOption(QCommandLineParser& parser) {
    const QCommandLineOption help({"h", "help"}, "Shows this help.");
    parser.addOption(help);
    return help;
}

// The parser's help, its usage line naming the program (and command) as it was called.
std::string HelpText(const QCommandLineParser& parser, const QString& usedAs) {
    QString text = parser.helpText();
    const qsizetype name = text.indexOf(' ') + 1;
    const qsizetype options = text.indexOf(" [options]");
    if (name > 0 && options > name) {
        text.replace(name, options - name, usedAs);
    }
    return text.toStdString();
}

CommandLine Help(const QCommandLineParser& parser, const QString& usedAs) {
    return Line(CommandLine::Action::ShowHelp, HelpText(parser, usedAs));
}

// The reason comes first, prefixed with usedAs, then a blank line, then the help. For example:
// "qorvane send: No command given." followed by the send help.
CommandLine Refuse(const QString& reason, const QCommandLineParser& parser, const QString& usedAs) {
    return Line(CommandLine::Action::Refuse,
                (usedAs + ": " + reason).toStdString() + "\n\n" + HelpText(parser, usedAs));
}

CommandLine ReadServe(const QString& program, const QStringList& rest) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The companion service: gathers the answer packages the exam client hands over into the room's "
        "collection folder and passes invigilators' commands on; reports to the room's broker and takes its "
        "commands when section [room] of the settings names one.");
    const QCommandLineOption help = AddHelpOption(parser);
    const QCommandLineOption config("config",
                                    "The service's settings; collect= in section [companion] names "
                                    "the collection folder.",
                                    "FILE", kDefaultConfig);
    const QCommandLineOption collect("collect", "The collection folder, in place of the settings' one.",
                                     "FOLDER");
    const QCommandLineOption socketDir("socket-dir", "Where the service's sockets are.", "FOLDER",
                                       platform::DefaultCompanionDir);
    const QCommandLineOption poll("poll", "How often the collection folder is looked at, in seconds.",
                                  "SECONDS", "5");
    const QCommandLineOption invigilators("invigilator-group", "The group whose members may give commands.",
                                          "GROUP", "vantrel-invigilator");
    const QCommandLineOption examinees("exam-group", "The group of the exam accounts.", "GROUP",
                                       "vantrel-exam");
    const QCommandLineOption room("room",
                                  "The settings whose section [room] names the room's broker, in place of "
                                  "the service's settings; without such a section the service reports to "
                                  "no room.",
                                  "FILE");
    parser.addOptions({config, collect, socketDir, poll, invigilators, examinees, room});

    const QString usedAs = program + " serve";
    // QCommandLineParser skips the first list element as the program name, so usedAs fills that
    // place and every element of rest is parsed.
    if (!parser.parse(QStringList{usedAs} + rest)) {
        return Refuse(parser.errorText(), parser, usedAs);
    }
    if (parser.isSet(help)) {
        return Help(parser, usedAs);
    }
    // serve declares no positional arguments, so any left over is refused by naming the first one.
    if (!parser.positionalArguments().isEmpty()) {
        return Refuse("Unexpected argument '" + parser.positionalArguments().first() + "'.", parser, usedAs);
    }
    bool number = false;
    const int seconds = parser.value(poll).toInt(&number);
    // toInt fails on text such as "abc" or "2.5". Zero and negative numbers fail the range test.
    // The default "5" passes.
    if (!number || seconds <= 0) {
        return Refuse(
            "Option 'poll' takes a whole number of seconds above 0, not '" + parser.value(poll) + "'.",
            parser, usedAs);
    }
    CommandLine line = Line(CommandLine::Action::Serve);
    // collect and room are tested with isSet, so an option that was not given stays nullopt
    // instead of an empty path. config, socketDir and the groups always carry a value, given or
    // default.
    line.serve = {
        .config = parser.value(config).toStdString(),
        .collect = parser.isSet(collect) ? std::optional(parser.value(collect).toStdString()) : std::nullopt,
        .socketDir = parser.value(socketDir).toStdString(),
        .pollSeconds = seconds,
        .invigilatorGroup = parser.value(invigilators).toStdString(),
        .examGroup = parser.value(examinees).toStdString(),
        .room = parser.isSet(room) ? std::optional(parser.value(room).toStdString()) : std::nullopt};
    return line;
}

// A whole number of at least 1 given to an option, or nothing when it is not one.
std::optional<int> Positive(const QCommandLineParser& parser, const QCommandLineOption& option) {
    bool number = false;
    const int value = parser.value(option).toInt(&number);
    return number && value >= 1 ? std::optional(value) : std::nullopt;
}

CommandLine ReadSimulate(const QString& program, const QStringList& rest) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Simulated workstations for demonstrations and measurements: one for each workstation settings file "
        "(*.conf) of FOLDER, each with its own connection to the room's broker, until a signal ends them.");
    const QCommandLineOption help = AddHelpOption(parser);
    const QCommandLineOption first("first", "The first settings file to use, counted from 1 in name order.",
                                   "K", "1");
    const QCommandLineOption count("count", "How many workstations to simulate (all when not given).", "N");
    const QCommandLineOption verbose("verbose", "Tells each workstation's messages.");
    parser.addOptions({first, count, verbose});
    parser.addPositionalArgument("folder", "The room's workstation settings files.", "FOLDER");

    const QString usedAs = program + " simulate";
    if (!parser.parse(QStringList{usedAs} + rest)) {
        return Refuse(parser.errorText(), parser, usedAs);
    }
    if (parser.isSet(help)) {
        return Help(parser, usedAs);
    }
    // Exactly one folder is required. With more than one, the refusal names the second argument,
    // the first one not expected.
    if (parser.positionalArguments().size() != 1) {
        return Refuse(parser.positionalArguments().isEmpty()
                          ? QString("No folder given.")
                          : "Unexpected argument '" + parser.positionalArguments().at(1) + "'.",
                      parser, usedAs);
    }
    CommandLine line = Line(CommandLine::Action::Simulate);
    line.simulate.folder = parser.positionalArguments().first().toStdString();
    line.simulate.verbose = parser.isSet(verbose);
    // first and count are overwritten only when given. Otherwise line.simulate keeps the values
    // CommandLine holds by default. Each option's value must pass Positive, and the first bad one
    // refuses the whole line, naming the option.
    for (const auto& [option, target] :
         {std::pair{&first, &line.simulate.first}, {&count, &line.simulate.count}}) {
        if (!parser.isSet(*option)) {
            continue;
        }
        const std::optional<int> value = Positive(parser, *option);
        if (!value) {
            return Refuse("Option '" + option->names().first() + "' takes a whole number above 0, not '" +
                              parser.value(*option) + "'.",
                          parser, usedAs);
        }
        *target = *value;
    }
    return line;
}

CommandLine ReadSend(const QString& program, const QStringList& rest) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Gives the exam client an invigilator's command through the companion service (root and members of "
        "the invigilators' group).");
    // "extend -5" is a command and its number, not an option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help = AddHelpOption(parser);
    parser.addPositionalArgument(
        "command",
        "quit | extend MINUTES | typing MINUTES | time | submit | login SEAT | storage allow|block | "
        "restore TICKET (lets this workstation's console restore TICKET's live copy from the room)",
        "COMMAND [ARGUMENT]");

    const QString usedAs = program + " send";
    if (!parser.parse(QStringList{usedAs} + rest)) {
        return Refuse(parser.errorText(), parser, usedAs);
    }
    if (parser.isSet(help)) {
        return Help(parser, usedAs);
    }
    std::vector<std::string> words;
    for (const QString& word : parser.positionalArguments()) {
        words.push_back(word.toStdString());
    }
    // restore is matched before ParseCommand and only with exactly one ticket. Its message carries
    // wParam 0, and the ticket travels separately in commandText. Any other word count falls
    // through to ParseCommand.
    if (words.size() == 2 && words[0] == "restore") {
        CommandLine line = Line(CommandLine::Action::Send);
        line.command = {platform::ClientMessage, 0, platform::ReleaseLiveCopyRequest};
        line.commandText = words[1];
        return line;
    }
    // All other words go to ParseCommand. An empty list gets its own reason; otherwise the refusal
    // quotes every word joined by spaces.
    const std::optional<platform::WindowMessage> command = ParseCommand(words);
    if (!command) {
        return Refuse(words.empty() ? QString("No command given.")
                                    : "'" + parser.positionalArguments().join(' ') +
                                          "' is not a command of the exam client.",
                      parser, usedAs);
    }
    CommandLine line = Line(CommandLine::Action::Send);
    line.command = *command;
    return line;
}

}  // namespace

// The program name is the file name of the first argument, or "qorvane" when the list is empty.
CommandLine ReadCommandLine(const QStringList& arguments) {
    const QString program = QFileInfo(arguments.value(0, "qorvane")).fileName();
    QCommandLineParser parser;
    parser.setApplicationDescription("The companion of the exam client.");
    // The command's own options follow it.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help = AddHelpOption(parser);
    parser.addPositionalArgument("command",
                                 "serve: the companion service; send: an invigilator's command to the exam "
                                 "client; simulate: simulated workstations of a room. \"" +
                                     program + " COMMAND --help\" tells more.",
                                 "serve|send|simulate [options]");

    const QString usedAs = program;
    if (!parser.parse(QStringList{usedAs} + arguments.mid(1))) {
        return Refuse(parser.errorText(), parser, usedAs);
    }
    QStringList rest = parser.positionalArguments();
    if (parser.isSet(help)) {
        return Help(parser, usedAs);
    }
    if (rest.isEmpty()) {
        return Refuse("No command given.", parser, usedAs);
    }
    // The command word is taken off the list so the command's parser sees only its own arguments.
    const QString command = rest.takeFirst();
    if (command == "serve") {
        return ReadServe(program, rest);
    }
    if (command == "send") {
        return ReadSend(program, rest);
    }
    if (command == "simulate") {
        return ReadSimulate(program, rest);
    }
    return Refuse("Unknown command '" + command + "'.", parser, usedAs);
}

}  // namespace vantrel::qorvane
