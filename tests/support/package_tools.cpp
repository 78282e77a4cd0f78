/*
 * Checks what the client writes with separate command-line tools. Commands run through popen with
 * their standard output collected, and arguments are single-quoted for the shell. unzip lists and
 * decrypts archives, and the sqlcipher shell queries a keyed database. TinyFileSystem mounts a
 * size-limited tmpfs on a folder only when running as root, and detaches it when destroyed.
 */
#include "support/package_tools.h"

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace vantrel::test {

namespace fs = std::filesystem;

bool HasProgram(const std::string& name) {
    // Only /usr/bin is looked at, not PATH.
    return fs::exists(fs::path("/usr/bin") / name);
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // A quote ends the quoted run, adds an escaped quote and opens a new run, so it's becomes
        // 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string CommandOutput(const std::string& command, int* exitCode) {
    std::string output;
    // Error output is thrown away, so the result holds only standard output.
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        if (exitCode != nullptr) {
            *exitCode = -1;
        }
        return output;
    }
    char buffer[4096];
    // The pipe is read to its end before pclose, which waits for the command to finish.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    const int status = pclose(pipe);
    if (exitCode != nullptr) {
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return output;
}

std::vector<std::string> ZipEntryNames(const fs::path& archive) {
    std::vector<std::string> names;
    std::istringstream lines(CommandOutput("unzip -Z1 " + Quoted(archive.string())));
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line);
    }
    return names;
}

int UnzipWithPassword(const fs::path& archive, const std::string& password, const fs::path& destination) {
    int status = 0;
    // -qq silences unzip and -o overwrites without asking, so no prompt can block the pipe.
    CommandOutput("unzip -qq -o -P " + Quoted(password) + " " + Quoted(archive.string()) + " -d " +
                      Quoted(destination.string()),
                  &status);
    return status;
}

std::string SqlcipherQuery(const fs::path& database, const std::string& key, const std::string& sql) {
    // The key pragma prints "ok" on its own line; only the statement's rows are returned.
    std::string output =
        CommandOutput("printf '%s\\n' " + Quoted("PRAGMA key=" + Quoted(key) + ";") + " " +
                      Quoted(sql + ";") + " | sqlcipher -batch " + Quoted(database.string()));
    // rfind at position 0 is a prefix test, so only a leading "ok" line is removed.
    if (output.rfind("ok\n", 0) == 0) {
        output.erase(0, 3);
    }
    return output;
}

TinyFileSystem::TinyFileSystem(const fs::path& folder, const std::string& size) : folder_(folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    // When not root or when the mount fails, mounted_ stays false but the folder still exists, so
    // callers must check mounted().
    mounted_ = geteuid() == 0 &&
               ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) == 0;
}

TinyFileSystem::~TinyFileSystem() {
    if (mounted_) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

}  // namespace vantrel::test
