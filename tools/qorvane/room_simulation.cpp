#include "room_simulation.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "broker_settings.h"
#include "room_companion.h"
#include "simulated_client.h"

namespace vantrel::qorvane {

namespace {

namespace fs = std::filesystem;

struct Workstation {
    std::unique_ptr<SimulatedClient> client;
    std::unique_ptr<RoomCompanion> companion;
};

int Number(int argc, char** argv, const char* name, int fallback) {
    for (int i = 3; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::atoi(argv[i + 1]);
        }
    }
    return fallback;
}

// One descriptor per connection: as many as the hard limit allows.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int Simulate(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qorvane simulate FOLDER [--first K] [--count N] [--verbose]\n");
        return 2;
    }
    const fs::path folder = argv[2];
    const int first = std::max(1, Number(argc, argv, "--first", 1));
    const int count = Number(argc, argv, "--count", 1 << 30);
    const bool verbose =
        std::any_of(argv + 3, argv + argc, [](const char* a) { return std::strcmp(a, "--verbose") == 0; });
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".conf") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    RaiseDescriptorLimit();

    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    std::vector<Workstation> workstations;
    const auto log = [verbose](const std::string& line) {
        if (verbose) {
            std::printf("qorvane: %s\n", line.c_str());
            std::fflush(stdout);
        }
    };
    for (int i = first - 1; i < static_cast<int>(files.size()) && i < first - 1 + count; ++i) {
        const room::BrokerSettings settings = room::ReadBrokerSettings(files[static_cast<std::size_t>(i)]);
        Workstation w;
        w.client = std::make_unique<SimulatedClient>(i + 1, static_cast<unsigned>(i + 1));
        w.companion = std::make_unique<RoomCompanion>(settings, *w.client,
                                                      "10.0.0." + std::to_string(i % 250 + 1), log);
        w.companion->Start();
        workstations.push_back(std::move(w));
    }
    std::printf("qorvane: simulating %zu workstations\n", workstations.size());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace vantrel::qorvane
