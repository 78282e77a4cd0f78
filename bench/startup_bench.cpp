// Start-up of the client as the examinee meets it: the whole process, from its exec to its login window
// mapped on an X server (Xvfb, watched from outside the client), on a paper package of 64 MB of material
// files; next to `unzip -P` of the same package as a whole process, in the same run. The client's figure is
// given with and without the fixed one-second pause of its start-up; the goal holds the time without the
// pause to at most 1.3 times unzip's. Usage: startup_bench [rounds] (default 5).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "services/archive.h"
#include "support/client_process.h"
#include "support/exam_fixture.h"
#include "support/x_display.h"

using namespace vantrel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double FixedPauseSeconds = 1.0;
constexpr double Goal = 1.3;

prepare::PaperSource SourceWithMaterials(std::size_t totalBytes) {
    prepare::PaperSource source = test::SmallPaperSource();
    std::mt19937 random(7);
    const std::size_t files = 16;
    for (std::size_t i = 0; i < files; ++i) {
        prepare::Material m;
        m.id = static_cast<int>(100 + i);
        m.paper = 1;
        m.question = 6;
        m.name = "material" + std::to_string(i) + (i % 2 == 0 ? ".bin" : ".txt");
        m.bytes.resize(totalBytes / files);
        for (char& c : m.bytes) {
            // Half the files are random (incompressible), half are text-like.
            c = i % 2 == 0 ? static_cast<char>(random()) : static_cast<char>('a' + random() % 26);
        }
        source.materials.push_back(std::move(m));
    }
    return source;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Run {
    double wall = 0;
    double cpu = 0;
};

Run TimeUnzip(const std::filesystem::path& package, const std::filesystem::path& into) {
    std::filesystem::remove_all(into);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("unzip", "unzip", "-q", "-o", "-P", std::string(ArchivePassword).c_str(), package.c_str(),
               "-d", into.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const Run run{Seconds(Clock::now() - start), CpuSeconds(usage)};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "unzip -P failed\n");
        std::exit(1);
    }
    std::filesystem::remove_all(into);
    return run;
}

// From the fork that execs the client to its login window mapped; the client is killed then.
Run TimeClientToLoginWindow(const test::PreparedExam& exam, const test::TempDir& scratch,
                            const std::string& display) {
    test::WindowWatcher screen(display);
    if (!screen.connected()) {
        std::fprintf(stderr, "no connection to the X server %s\n", display.c_str());
        std::exit(1);
    }
    const auto start = Clock::now();
    const pid_t client = test::StartClientProcess(exam.programDir, exam.drive, scratch / "runtime",
                                                  scratch / "config", display);
    const auto login = screen.WaitForTitle("登录窗口", std::chrono::minutes(2));
    ::kill(client, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(client, &status, 0, &usage);
    if (!login || login->pid != client) {
        std::fprintf(stderr, "the client showed no login window; it mapped:");
        for (const test::MappedWindow& window : screen.seen()) {
            std::fprintf(stderr, " \"%s\"", window.title.c_str());
        }
        std::fprintf(stderr, "\n");
        std::exit(1);
    }
    return {Seconds(login->at - start), CpuSeconds(usage)};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::PreparedExam exam;
    test::PrepareExam(exam, SourceWithMaterials(64u << 20));
    const auto package = exam.files.paperPackage;
    std::printf("paper package: %.1f MB\n", static_cast<double>(std::filesystem::file_size(package)) / 1e6);
    test::XvfbServer x;
    if (x.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const test::TempDir scratch;
    std::filesystem::create_directories(scratch / "runtime");

    std::vector<double> clientWall, clientCpu, unzipWall, unzipCpu;
    for (int round = 0; round < rounds; ++round) {
        const Run client = TimeClientToLoginWindow(exam, scratch, x.display());
        const Run unzip = TimeUnzip(package, scratch / "unzipped");
        std::printf("round %d: client %.3f s (CPU %.3f s), unzip -P %.3f s (CPU %.3f s)\n", round + 1,
                    client.wall, client.cpu, unzip.wall, unzip.cpu);
        clientWall.push_back(client.wall);
        clientCpu.push_back(client.cpu);
        unzipWall.push_back(unzip.wall);
        unzipCpu.push_back(unzip.cpu);
    }
    const double ours = Median(clientWall);
    const double oursWithoutPause = ours - FixedPauseSeconds;
    const double theirs = Median(unzipWall);
    std::printf("exec to login window mapped (median of %d): %.3f s, CPU %.3f s\n", rounds, ours,
                Median(clientCpu));
    std::printf("  without the fixed %.0f s pause:               %.3f s\n", FixedPauseSeconds,
                oursWithoutPause);
    std::printf("unzip -P of the package, whole process:       %.3f s, CPU %.3f s\n", theirs,
                Median(unzipCpu));
    std::printf("ratio with the pause %.2f, without it %.2f, CPU %.2f\n", ours / theirs,
                oursWithoutPause / theirs, Median(clientCpu) / Median(unzipCpu));
    const double ratio = oursWithoutPause / theirs;
    std::printf("goal: start-up without the pause at most %.1fx unzip -P: %s (%.2fx)\n", Goal,
                ratio <= Goal ? "met" : "missed", ratio);
    return 0;
}
