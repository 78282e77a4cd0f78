// Start-up of the client on a paper package with 50 MB of material files: the start-up sequence from the
// first step to the login window (the fixed one-second pause skipped by a fake clock), next to `unzip -P`
// of the same package, in the same run. Usage: startup_bench [rounds] (default 5).
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "services/archive.h"
#include "support/startup_fixture.h"

using namespace vantrel;
using Clock = std::chrono::steady_clock;

namespace {

prepare::PaperSource SourceWithMaterials(std::size_t totalBytes) {
    prepare::PaperSource source = test::SmallPaperSource();
    std::mt19937 random(7);
    const std::size_t files = 10;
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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double TimeUnzip(const std::filesystem::path& package, const std::filesystem::path& into) {
    std::filesystem::remove_all(into);
    const auto start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        execlp("unzip", "unzip", "-q", "-o", "-P", std::string(ArchivePassword).c_str(), package.c_str(),
               "-d", into.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return Seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::StartupFixture fixture(SourceWithMaterials(50u << 20));
    const auto package = fixture.exam.files.paperPackage;
    std::printf("paper package: %.1f MB\n", static_cast<double>(std::filesystem::file_size(package)) / 1e6);

    std::vector<double> startup;
    std::vector<double> unzip;
    for (int round = 0; round < rounds; ++round) {
        fixture.NewProcess();
        const auto start = Clock::now();
        auto outcome = fixture.Start();
        startup.push_back(Seconds(Clock::now() - start));
        if (outcome != app::StartupOutcome::LoginShown) {
            std::fprintf(stderr, "start-up did not reach the login window\n");
            return 1;
        }
        unzip.push_back(TimeUnzip(package, fixture.exam.root / "unzipped"));
    }
    const double ours = Median(startup);
    const double theirs = Median(unzip);
    std::printf("start-up to login (median of %d): %.3f s\n", rounds, ours);
    std::printf("unzip -P of the package (median):  %.3f s\n", theirs);
    std::printf("ratio: %.2f (goal: at most 1.3)\n", ours / theirs);
    return 0;
}
