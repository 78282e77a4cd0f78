/*
 * Tests checkenv and checkapp, which look up required programs through a registry, against a
 * DesktopRegistry that presents desktop entries and program folders as registry keys on top of a
 * registry kept in a file. The fixture builds a private desktop under a temporary folder: program
 * files in chosen folders, desktop entries under applications, bin as the search path, and
 * registry.json for written keys. checkenv takes groups ended by "|", each made of alternatives
 * ended by "/". It returns the alternatives of every unsatisfied group, each trimmed and written
 * twice with three spaces after each copy. Registered and AppPath write the keys that the lookups
 * read for one program.
 */
#include "lockdown/checkenv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/desktop_registry.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace vantrel::lockdown {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;

// A desktop of its own: program folders on the search path, desktop entries, and a registry file.
class CheckenvTest : public ::testing::Test {
  protected:
    // store_ is declared before registry_ and so is built first, as registry_ is constructed over
    // it.
    CheckenvTest()
        : store_(root_ / "registry.json"), registry_(store_, {root_ / "applications"}, {root_ / "bin"}) {}

    fs::path Program(const std::string& folder, const std::string& name) {
        const fs::path file = root_ / folder / name;
        test::WriteFile(file, "#!/bin/sh\n");
        // The owner permissions include execute, so the file is a runnable program.
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }
    // Writes an entry whose application has the given Exec, plus an action with its own Exec that
    // must never be taken for the application's.
    void DesktopEntry(const std::string& name, const std::string& exec) {
        test::WriteFile(root_ / "applications" / name, "[Desktop Entry]\nType=Application\nName=x\nExec=" +
                                                           exec + "\n[Desktop Action new]\nExec=other\n");
    }
    // Writes the command line under the program's open command key, which checkapp reads.
    void Registered(const std::string& program, const std::string& command) {
        store_.WriteValue(RegistryRoot::LocalMachine,
                          "SOFTWARE\\Classes\\Applications\\" + program + "\\shell\\open\\command", "",
                          command);
    }
    // Writes the folder as the Path value under the program's App Paths key.
    void AppPath(const std::string& program, const std::string& folder) {
        store_.WriteValue(RegistryRoot::LocalMachine,
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + program, "Path",
                          folder);
    }

    test::TempDir root_;
    platform::FileRegistry store_;
    platform::DesktopRegistry registry_;
};

TEST_F(CheckenvTest, AGroupIsSatisfiedByAnyOfItsAlternatives) {
    Program("bin", "libreoffice");
    const fs::path et = Program("opt/wps", "et");
    DesktopEntry("wps-et.desktop", et.string() + " %f");
    EXPECT_FALSE(fs::exists(root_ / "bin/et")) << "et is found through its desktop entry alone";

    // Worked cases: only libreoffice exists in bin and et through its entry, so in " soffice /
    // writer /|" both trimmed names are missing and each appears twice. "ET/|" matches et
    // regardless of case. In the four-group list only et's group is satisfied. "soffice/" has no
    // closing "|", so it asks for nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"soffice/libreoffice/|", ""},
        {"libreoffice/soffice/|", ""},
        {"et/|", ""},
        {"ET/|", ""},
        {" soffice / writer /|", "soffice   soffice   writer   writer   "},
        {"soffice/writer/|et/|mspaint.exe/|",
         "soffice   soffice   writer   writer   mspaint.exe   mspaint.exe   "},
        // An alternative without its "/" is never looked up, so its group asks for nothing.
        {"winword.exe|", ""},
        {"soffice/writer|", "soffice   soffice   "},
        {"soffice/", ""},
        {"|  |//|", ""},
    };
    for (const auto& [appList, missing] : cases) {
        EXPECT_EQ(checkenv(appList, &registry_), missing) << appList;
    }
}

TEST_F(CheckenvTest, TheRegisteredCommandLineNamesTheFileFromItsSecondCharacter) {
    const fs::path tool = Program("Tools", "tool");
    const fs::path longer = Program("other", "tool2");
    const fs::path unnamed = Program("other", "prog");
    struct Case {
        const char* what;
        std::string command;
        const char* appPath;
        const char* missing;
    };
    // Example: for the quoted path <root>/other/tool2, the file name is cut just after "tool",
    // which gives <root>/other/tool; that file does not exist, so tool is reported. Unquoted, the
    // first path character is lost, and only the App Paths folder Tools lets the file be found.
    const Case cases[] = {
        {"quoted, the name also inside a folder name", "\"" + tool.string() + "\" /n \"%1\"", nullptr, ""},
        {"quoted, other case", "\"" + root_.path().string() + "/TOOLS/TOOL\" %1", nullptr, ""},
        {"the name only inside a longer name: cut there", "\"" + longer.string() + "\"", nullptr,
         "tool   tool   "},
        {"the name nowhere: the rest of the line is the file", "\"" + unnamed.string(), nullptr, ""},
        {"not quoted: the first character is lost", tool.string() + " %1", nullptr, "tool   tool   "},
        {"not quoted, the application paths decide", tool.string() + " %1", "Tools", ""},
        {"a file that is not there", "\"" + root_.path().string() + "/gone/tool\"", nullptr,
         "tool   tool   "},
    };
    for (const Case& c : cases) {
        // Clearing everything under SOFTWARE keeps one case's App Paths folder from reaching the
        // next case.
        store_.DeleteKey(RegistryRoot::LocalMachine, "SOFTWARE");
        Registered("tool", c.command);
        if (c.appPath != nullptr) {
            AppPath("tool", (root_ / c.appPath).string());
        }
        // A single alternative goes through checkapp and is reported missing in the same doubled
        // form as checkenv uses.
        EXPECT_EQ(checkapp("tool/", &registry_), c.missing) << c.what;
    }
}

TEST_F(CheckenvTest, DesktopEntriesAnswerInTheRegisteredForm) {
    const fs::path editor = Program("bin", "editor");
    DesktopEntry("editor.desktop", "editor --new-window %U");
    DesktopEntry("sub/quoted.desktop", "\"" + root_.path().string() + "/my apps/viewer\" %f");
    test::WriteFile(root_ / "applications/hidden.desktop",
                    "[Desktop Entry]\nType=Application\nExec=hidden\nHidden=true\n");
    Program("bin", "hidden");

    // The % is replaced by the program name to form each command key.
    const std::string command = "SOFTWARE\\Classes\\Applications\\%\\shell\\open\\command";
    auto registered = [&](const std::string& program) {
        std::string key = command;
        key.replace(key.find('%'), 1, program);
        return registry_.ReadValue(RegistryRoot::LocalMachine, key, "");
    };
    // An unquoted Exec program found in bin is given its full path in quotes, and the arguments
    // are kept as written.
    EXPECT_EQ(registered("editor"), "\"" + editor.string() + "\" --new-window %U");
    // The entry in a subfolder is found and named after its program, not after its file; the
    // quoted path is returned as written although no file exists there.
    EXPECT_EQ(registered("viewer"), "\"" + root_.path().string() + "/my apps/viewer\" %f");
    // An entry marked Hidden is not registered, even though its program exists in bin.
    EXPECT_EQ(registered("hidden"), std::nullopt);
    EXPECT_EQ(registered("other"), std::nullopt) << "an action's Exec is not the application's";

    const std::string appPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\EDITOR";
    // App Paths keys are matched regardless of case, and the value name "path" finds Path, the
    // folder that holds the program.
    EXPECT_TRUE(registry_.KeyExists(RegistryRoot::LocalMachine, appPaths));
    EXPECT_EQ(registry_.ReadValue(RegistryRoot::LocalMachine, appPaths, "path"), (root_ / "bin").string());
    EXPECT_FALSE(registry_.KeyExists(RegistryRoot::LocalMachine,
                                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\nothing"));
    EXPECT_FALSE(registry_.KeyExists(RegistryRoot::ClassesRoot, appPaths)) << "only the machine's keys";
    EXPECT_FALSE(fs::exists(root_ / "registry.json")) << "reading writes nothing";
}

TEST_F(CheckenvTest, WithoutARegistryEveryApplicationIsMissing) {
    Program("bin", "libreoffice");
    // With no registry nothing can be found, so even the libreoffice in bin is missing, and both a
    // and b of the second group are listed.
    EXPECT_EQ(checkenv("libreoffice/|a/b/|", nullptr), "libreoffice   libreoffice   a   a   b   b   ");

    // The registry file is replaced by text that cannot be read as a registry.
    test::WriteFile(root_ / "registry.json", "damaged");
    EXPECT_EQ(checkenv("libreoffice/|", &registry_), "libreoffice   libreoffice   ")
        << "an unreadable registry fails every lookup";
}

}  // namespace
}  // namespace vantrel::lockdown
