// What the examinee waits for at every device change while storage is blocked: the device window's whole
// handling of the change (the machine's device list rebuilt and scanned for a stick to eject) on the
// user-interface thread, in wall time, since the window cannot repaint until it is done. Goal: the 90th
// percentile under 50 ms of wall time, below what a user notices as a stall. On a machine shared with other
// work the wall time carries the waits for a processor too; the CPU time is printed beside it.
// Usage: devices_bench [rounds] (default 21).
#include <ctime>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lockdown/UFrmshowUsbHint.h"
#include "lockdown/ueject.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/messenger.h"
#include "platform/udev_devices.h"
#include "session/app_context.h"
#include "support/fake_dialogs.h"
#include "support/temp_dir.h"

namespace {

constexpr double GoalMs = 50;

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    using namespace vantrel;
    const test::TempDir runtime;
    app::ExamSession session;
    session.UsbBlocked = true;
    app::SessionDatabase sessionDb;
    test::FakeDialogs dialogs;
    platform::SteadyClock clock;
    const platform::Drives drives;
    platform::Messenger messenger(runtime.path());
    app::AppContext context{session, sessionDb, dialogs, clock, drives, messenger, runtime.path()};
    platform::LinuxDevices devices;
    lockdown::TFrmshowUsbHint hint;
    lockdown::TFrmAutoEject window(context, devices, hint);

    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuMs();
        window.DeviceChange();
        cpu.push_back(ProcessCpuMs() - cpuStart);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double wallP90 = Percentile(wall, 0.9);
    std::printf("device change handled over a list of %zu devices, %d rounds:\n", window.DeviceList().size(),
                rounds);
    std::printf("  wall: median %.1f ms, 90th percentile %.1f ms, worst %.1f ms\n", Percentile(wall, 0.5),
                wallP90, Percentile(wall, 1.0));
    std::printf("  CPU:  median %.1f ms\n", Percentile(cpu, 0.5));
    std::printf("goal: 90th percentile under %.0f ms of wall time: %s\n", GoalMs,
                wallP90 < GoalMs ? "met" : "missed");
    return 0;
}
