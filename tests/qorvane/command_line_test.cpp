/*
 * Tests ReadCommandLine, which turns the companion program's arguments into a CommandLine. Its
 * action selects Serve, Simulate, Send, ShowHelp or Refuse, and the matching member holds the
 * parsed options. Refusals and help carry their wording in text, which the tests search for a key
 * word rather than matching whole.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::qorvane {
namespace {

using Action = CommandLine::Action;

// Puts a program path in front as the first argument, as a real argument list has, so each test
// lists only the words after it.
CommandLine Read(QStringList arguments) {
    arguments.prepend("/usr/lib/vantrel/qorvane");
    return ReadCommandLine(arguments);
}

TEST(CompanionCommandLine, ServeTakesEveryOption) {
    // Options come both as "--name value" and as "--name=value", and each of the seven must land
    // in its own field.
    const CommandLine line =
        Read({"serve", "--config", "/tmp/c.conf", "--collect", "/srv/answers", "--socket-dir", "/tmp/s",
              "--poll", "2", "--invigilator-group", "inv", "--exam-group=exam", "--room", "/tmp/r.conf"});
    ASSERT_EQ(line.action, Action::Serve) << line.text;
    EXPECT_EQ(line.serve.config, "/tmp/c.conf");
    EXPECT_EQ(line.serve.collect, "/srv/answers");
    EXPECT_EQ(line.serve.socketDir, "/tmp/s");
    EXPECT_EQ(line.serve.pollSeconds, 2);
    EXPECT_EQ(line.serve.invigilatorGroup, "inv");
    EXPECT_EQ(line.serve.examGroup, "exam");
    EXPECT_EQ(line.serve.room, "/tmp/r.conf");
}

TEST(CompanionCommandLine, ServeDefaultsLeaveTheCollectionFolderToTheSettings) {
    // With no options every field takes its default; collect and room stay unset, leaving the
    // collection folder to the settings file.
    const CommandLine line = Read({"serve"});
    ASSERT_EQ(line.action, Action::Serve) << line.text;
    EXPECT_EQ(line.serve.config, "/etc/vantrel/companion.conf");
    EXPECT_FALSE(line.serve.collect.has_value());
    EXPECT_EQ(line.serve.socketDir, "/run/vantrel");
    EXPECT_EQ(line.serve.pollSeconds, 5);
    EXPECT_EQ(line.serve.invigilatorGroup, "vantrel-invigilator");
    EXPECT_EQ(line.serve.examGroup, "vantrel-exam");
    EXPECT_FALSE(line.serve.room.has_value());
}

TEST(CompanionCommandLine, SimulateTakesTheFolderAndWhichWorkstations) {
    const CommandLine all = Read({"simulate", "/tmp/room/workstations"});
    ASSERT_EQ(all.action, Action::Simulate) << all.text;
    EXPECT_EQ(all.simulate.folder, "/tmp/room/workstations");
    EXPECT_EQ(all.simulate.first, 1);
    // Without options the range starts at workstation 1, and the count is only required to be at
    // least 1000000.
    EXPECT_GE(all.simulate.count, 1000000);
    EXPECT_FALSE(all.simulate.verbose);

    const CommandLine some = Read({"simulate", "/tmp/w", "--first", "3", "--count=2", "--verbose"});
    ASSERT_EQ(some.action, Action::Simulate) << some.text;
    EXPECT_EQ(some.simulate.first, 3);
    EXPECT_EQ(some.simulate.count, 2);
    EXPECT_TRUE(some.simulate.verbose);
}

TEST(CompanionCommandLine, RefusalsNameWhatIsWrong) {
    struct Case {
        QStringList arguments;
        std::string named;
    };
    // Each case names the word the refusal must quote: a misspelt option, an option missing its
    // value, a bad or zero number, a stray argument, a send without its number or with an unknown
    // command, or an unknown command. An empty list asks for a command.
    const Case cases[] = {
        {{"serve", "--colect", "/srv"}, "'colect'"},
        {{"serve", "--collect"}, "'--collect'"},
        {{"serve", "--poll", "often"}, "'poll'"},
        {{"serve", "--poll", "0"}, "'poll'"},
        {{"serve", "/srv/answers"}, "'/srv/answers'"},
        {{"send", "extend"}, "'extend'"},
        {{"send", "reboot"}, "'reboot'"},
        {{"simulate"}, "No folder"},
        {{"simulate", "/w", "/v"}, "'/v'"},
        {{"simulate", "/w", "--count", "0"}, "'count'"},
        {{"simulate", "/w", "--first", "x"}, "'first'"},
        {{"gather"}, "'gather'"},
        {{}, "No command"},
    };
    for (const Case& c : cases) {
        const CommandLine line = Read(c.arguments);
        EXPECT_EQ(line.action, Action::Refuse) << c.arguments.join(' ').toStdString();
        EXPECT_NE(line.text.find(c.named), std::string::npos) << line.text;
    }
}

TEST(CompanionCommandLine, SendTakesANegativeNumberAsTheCommandsNumber) {
    // "-5" after extend is read as the command's number, not as an option; it travels in wParam,
    // while lParam carries the code, 12 for extend.
    const CommandLine line = Read({"send", "extend", "-5"});
    ASSERT_EQ(line.action, Action::Send) << line.text;
    EXPECT_EQ(line.command.lParam, 12);
    EXPECT_EQ(static_cast<std::int64_t>(line.command.wParam), -5);

    const CommandLine storage = Read({"send", "storage", "block"});
    ASSERT_EQ(storage.action, Action::Send) << storage.text;
    // storage block maps to the code 26.
    EXPECT_EQ(storage.command.lParam, 26);
}

TEST(CompanionCommandLine, HelpOfTheProgramAndOfEachCommand) {
    // Program help lists the commands; each command's help, asked for with --help or -h, shows its
    // own usage.
    const CommandLine program = Read({"--help"});
    ASSERT_EQ(program.action, Action::ShowHelp);
    EXPECT_NE(program.text.find("serve|send"), std::string::npos) << program.text;

    const CommandLine serve = Read({"serve", "--help"});
    ASSERT_EQ(serve.action, Action::ShowHelp);
    EXPECT_NE(serve.text.find("qorvane serve"), std::string::npos) << serve.text;
    EXPECT_NE(serve.text.find("--collect <FOLDER>"), std::string::npos) << serve.text;

    const CommandLine send = Read({"send", "-h"});
    ASSERT_EQ(send.action, Action::ShowHelp);
    EXPECT_NE(send.text.find("storage allow|block"), std::string::npos) << send.text;
}

}  // namespace
}  // namespace vantrel::qorvane
