// What stopping the file-sharing services costs the start-up, on the real clock, against a stand-in
// systemd manager on a private bus: a room without sharing services, and one whose services stop at once.
// (A service whose stop never finishes costs the full 6 s by design.)
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "lockdown/donetwork.h"
#include "platform/clock.h"
#include "platform/service_control.h"
#include "support/fake_systemd.h"

using namespace vantrel;

namespace {

void Donetwork(benchmark::State& state, std::map<std::string, std::string> units) {
    const test::FakeSystemd systemd(units);
    platform::SteadyClock clock;
    platform::SystemdServiceControl services(clock, systemd.ClientBus());
    for (auto _ : state) {
        lockdown::donetwork(false, &services);
    }
}

BENCHMARK_CAPTURE(Donetwork, no_sharing_service, std::map<std::string, std::string>{})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Donetwork, services_stop_at_once,
                  std::map<std::string, std::string>{{"smbd.service", "stops"}, {"nmbd.service", "stops"}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
