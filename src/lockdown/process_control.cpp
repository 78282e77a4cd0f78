/*
 * Finds processes by name by walking the numeric entries of /proc, and kills the matches with
 * SIGKILL. Each process is identified by three fields read from its folder: its kernel name, its
 * executable link and argv[0]. A process matches when any field names the program, either as a
 * whole or by its last path component, without regard to case. An optional filter can veto each
 * pid before the signal is sent, and killoffice and killapps run the same search over their name
 * lists.
 */
#include "lockdown/process_control.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "services/string_utils.h"

namespace vantrel::lockdown {

namespace fs = std::filesystem;

namespace {

// The kernel keeps at most 15 bytes of a process name; a name of that length may be cut short and is
// not compared (the executable and argv[0] still are).
constexpr std::size_t kMaxWholeProcessName = 15;

// What a process is known by: its name, its executable and the first word of its command line.
struct ProcessIdentity {
    std::string name;
    std::string executable;
    std::string argv0;
};

std::string ReadSmallFile(const fs::path& file) {
    // A missing or unreadable file, as when the process has already exited, yields an empty string
    // and so matches nothing.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than taken as the end of the file.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        // The check runs after each append, so up to one buffer beyond 64 KiB may be kept.
        if (bytes.size() >= 65536) {
            break;
        }
    }
    ::close(fd);
    return bytes;
}

ProcessIdentity ReadIdentity(const fs::path& processFolder) {
    ProcessIdentity identity;
    identity.name = ReadSmallFile(processFolder / "comm");
    // The kernel ends the name with a newline, which would otherwise prevent a match.
    if (!identity.name.empty() && identity.name.back() == '\n') {
        identity.name.pop_back();
    }
    std::error_code error;
    // When the link cannot be read, error is set and the field stays empty.
    identity.executable = fs::read_symlink(processFolder / "exe", error).string();
    constexpr std::string_view kDeleted = " (deleted)";
    // The kernel appends " (deleted)" to the link of a removed executable, so the suffix is cut
    // off and the path can still match.
    if (identity.executable.size() > kDeleted.size() &&
        identity.executable.compare(identity.executable.size() - kDeleted.size(), kDeleted.size(),
                                    kDeleted) == 0) {
        identity.executable.resize(identity.executable.size() - kDeleted.size());
    }
    const std::string commandLine = ReadSmallFile(processFolder / "cmdline");
    // The command line is NUL-separated, so argv0 ends at the first NUL. An empty command line
    // leaves argv0 empty.
    identity.argv0 = commandLine.substr(0, commandLine.find('\0'));
    return identity;
}

bool IdentityNames(const ProcessIdentity& identity, std::string_view name) {
    return (identity.name.size() < kMaxWholeProcessName && ExecutableFieldNames(identity.name, name)) ||
           ExecutableFieldNames(identity.executable, name) || ExecutableFieldNames(identity.argv0, name);
}

void KillEach(const std::vector<std::string>& names, const ProcessFilter& filter) {
    for (const std::string& name : names) {
        KillProcessByName(name, filter);
    }
}

}  // namespace

bool ExecutableFieldNames(std::string_view field, std::string_view name) {
    if (field.empty() || name.empty()) {
        return false;
    }
    if (EqualsIgnoreCase(field, name)) {
        return true;
    }
    // For example, "/usr/bin/Foo" against "foo" fails the whole comparison but matches after the
    // last "/".
    const std::size_t separator = field.find_last_of("/\\");
    return separator != std::string_view::npos && EqualsIgnoreCase(field.substr(separator + 1), name);
}

bool KillProcessByName(std::string_view name, const ProcessFilter& filter) {
    const int self = static_cast<int>(::getpid());
    bool result = false;
    std::error_code error;
    // An error while opening or advancing the listing ends the walk and keeps the result reached
    // so far.
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry.empty() || entry.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        int pid = 0;
        try {
            // A digit string too long for int throws and is skipped.
            pid = std::stoi(entry);
        } catch (const std::exception&) {
            continue;
        }
        // The calling process and pids 0 and 1 are never signalled.
        if (pid == self || pid <= 1 || !IdentityNames(ReadIdentity(it->path()), name)) {
            continue;
        }
        if (!filter || filter(pid)) {
            // result holds the outcome of the last signal sent, so it is false when nothing
            // matched.
            result = ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
        }
    }
    return result;
}

void killoffice(const ProcessFilter& filter) {
    KillEach(OfficeProgramNames, filter);
}

void killapps(const ProcessFilter& filter) {
    KillEach(ListedProgramNames, filter);
}

}  // namespace vantrel::lockdown
