// The device list is rebuilt on the user-interface thread at every device change while storage is blocked,
// so one rebuild of the machine's whole list must stay well below what a user notices as a stall.
#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/udev_devices.h"

namespace {

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    vantrel::platform::LinuxDevices devices;
    std::vector<double> wall;
    std::vector<double> cpu;
    std::size_t count = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuMs();
        count = devices.Enumerate().size();
        cpu.push_back(ProcessCpuMs() - cpuStart);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double cpuMedian = Median(cpu);
    std::printf(
        "device list of %zu devices, %d rounds: median %.1f ms wall, %.1f ms CPU (goal <= 50 ms CPU: %s)\n",
        count, rounds, Median(wall), cpuMedian, cpuMedian <= 50.0 ? "met" : "MISSED");
    return 0;
}
