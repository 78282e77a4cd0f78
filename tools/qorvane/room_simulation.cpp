/*
 * Runs a batch of simulated workstations in one process, each a simulated exam client with its own
 * room companion and broker connection, all on one Qt event loop. Simulate takes the folder's
 * .conf files in name order, raises the descriptor limit, then builds and starts each pair before
 * handing control to the event loop.
 */
#include "room_simulation.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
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

// Both live on the heap so their addresses stay put as the vector grows; the companion keeps a
// reference to the client and, declared second, is destroyed first.
struct Workstation {
    std::unique_ptr<SimulatedClient> client;
    std::unique_ptr<RoomCompanion> companion;
};

// One descriptor per connection: as many as the hard limit allows.
void RaiseDescriptorLimit() {
    rlimit limit{};
    // Only the soft limit moves, up to the hard one; if either call fails the old limit stays and
    // nothing is reported.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int Simulate(const SimulateOptions& options, char** argv) {
    const fs::path folder = options.folder;
    const bool verbose = options.verbose;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".conf") {
            files.push_back(entry.path());
        }
    }
    // Sorting fixes each file's index, and with it its seat, seed and address, from run to run.
    std::sort(files.begin(), files.end());
    RaiseDescriptorLimit();

    // Qt keeps a reference to this count, so it must outlive the application; only argv[0] is
    // passed on.
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    std::vector<Workstation> workstations;
    const auto log = [verbose](const std::string& line) {
        if (verbose) {
            std::printf("qorvane: %s\n", line.c_str());
            std::fflush(stdout);
        }
    };
    // first counts from 1 and the end is clamped to the files found: with six files, first=3 and
    // count=5 give indexes 2 to 5, seats 3 to 6.
    const std::size_t from = static_cast<std::size_t>(options.first) - 1;
    const std::size_t to = std::min(files.size(), from + static_cast<std::size_t>(options.count));
    for (std::size_t i = from; i < to; ++i) {
        const room::BrokerSettings settings = room::ReadBrokerSettings(files[i]);
        Workstation w;
        w.client = std::make_unique<SimulatedClient>(static_cast<int>(i + 1), static_cast<unsigned>(i + 1));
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
