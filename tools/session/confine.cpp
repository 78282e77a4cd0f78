// vantrel-session-confine [--allow PATH]... -- PROGRAM [ARGUMENT]...
//
// Runs PROGRAM so that it and every process it starts may execute only files at or below the allowed paths
// (a Landlock ruleset that handles execution alone; reading and writing stay as they are). The restriction
// cannot be lifted by the confined processes, and set-user-ID programs no longer gain privileges.
// Allowed paths that do not exist are passed over: a room may list a program it has not installed.
// PROGRAM's end is the end of everything it started: the confiner stays as their parent (a subreaper), passes
// SIGTERM, SIGHUP and SIGINT on to PROGRAM, and when PROGRAM has ended it ends whatever is left, then exits
// with PROGRAM's status.
// When the kernel offers no Landlock, PROGRAM runs unrestricted after a warning on standard error: the exam
// must still take place; the session's narrowed PATH and desktop entries remain.
#include <dirent.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

int CreateRuleset(const landlock_ruleset_attr* attr, size_t size, __u32 flags) {
    return static_cast<int>(syscall(SYS_landlock_create_ruleset, attr, size, flags));
}

int AddRule(int ruleset, landlock_rule_type type, const void* rule) {
    return static_cast<int>(syscall(SYS_landlock_add_rule, ruleset, type, rule, 0));
}

int RestrictSelf(int ruleset) {
    return static_cast<int>(syscall(SYS_landlock_restrict_self, ruleset, 0));
}

// Confines this process to executing below `allowed`. Returns false with errno set when the kernel cannot.
bool Confine(const std::vector<const char*>& allowed) {
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = LANDLOCK_ACCESS_FS_EXECUTE;
    const int ruleset = CreateRuleset(&attr, sizeof attr, 0);
    if (ruleset < 0) {
        return false;
    }
    for (const char* path : allowed) {
        const int fd = open(path, O_PATH | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        landlock_path_beneath_attr rule{};
        rule.allowed_access = LANDLOCK_ACCESS_FS_EXECUTE;
        rule.parent_fd = fd;
        const int added = AddRule(ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule);
        const int saved = errno;
        close(fd);
        if (added != 0) {
            std::fprintf(stderr, "vantrel-session-confine: %s: %s\n", path, std::strerror(saved));
        }
    }
    const bool done = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && RestrictSelf(ruleset) == 0;
    const int saved = errno;
    close(ruleset);
    errno = saved;
    return done;
}

volatile sig_atomic_t g_program = 0;

void PassOn(int signal) {
    if (g_program > 0) {
        kill(g_program, signal);
    }
}

// Signals every process whose parent is this one; returns how many there were.
int SignalChildren(int signal) {
    int count = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    const std::string self = "PPid:\t" + std::to_string(getpid());
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line == self) {
                kill(pid, signal);
                ++count;
                break;
            }
        }
    }
    closedir(proc);
    return count;
}

// Runs the program as a child and returns its exit status once it and everything it left behind ended.
int Supervise(char** argv) {
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const pid_t program = fork();
    if (program < 0) {
        std::perror("vantrel-session-confine: fork");
        return 126;
    }
    if (program == 0) {
        execvp(argv[0], argv);
        std::fprintf(stderr, "vantrel-session-confine: %s: %s\n", argv[0], std::strerror(errno));
        _exit(errno == ENOENT ? 127 : 126);
    }
    g_program = program;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        std::signal(signal, PassOn);
    }
    int result = 0;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended == program) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (ended < 0 && errno != EINTR) {
            return 126;
        }
    }
    g_program = 0;
    // What the program started and left running ends with it: asked first, then killed.
    for (int round = 0; SignalChildren(round < 20 ? SIGTERM : SIGKILL) > 0 && round < 40; ++round) {
        usleep(100 * 1000);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
    return result;
}

int Usage() {
    std::fputs("usage: vantrel-session-confine [--allow PATH]... -- PROGRAM [ARGUMENT]...\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> allowed;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg != "--allow" || i + 1 >= argc) {
            return Usage();
        }
        allowed.push_back(argv[++i]);
    }
    if (i >= argc) {
        return Usage();
    }
    if (!Confine(allowed)) {
        // A kernel without Landlock answers ENOSYS or EOPNOTSUPP; anything else is a fault of ours.
        if (errno != ENOSYS && errno != EOPNOTSUPP) {
            std::perror("vantrel-session-confine");
            return 126;
        }
        std::fprintf(stderr,
                     "vantrel-session-confine: the kernel offers no Landlock (%s); %s runs unrestricted\n",
                     std::strerror(errno), argv[i]);
    }
    return Supervise(argv + i);
}
