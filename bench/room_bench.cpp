// One room broker (mosquitto, TLS), 1,000 simulated workstations publishing status (each its own TLS
// connection, in separate qorvane processes) and one invigilator's room window (offscreen, in this process):
// how long a command to all takes until every acknowledgement is back, how soon killed workstations show
// offline, the memory of the broker and of the window, and whether the window stays responsive.
//
//   build/bin/room_bench [workstations] [rounds]
#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "invigilator_link.h"
#include "room_setup.h"
#include "room_window.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

using namespace vantrel;

// Finds the line that starts with "VmRSS:" in /proc/<pid>/status and parses the number after it,
// which that file gives in kB. std::stol skips the padding and stops at the unit. The result is 0
// when the file cannot be read or has no such line.
long RssKb(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// Sorts a copy and takes the element at floor(p × size), clamped to the last one, so p = 1.0 gives
// the maximum. With 20 rounds, p = 0.5 picks index 10 and p = 0.99 picks index 19 (floor of 19.8),
// which is also the maximum.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Binds port 0 on loopback in a python3 child so the kernel picks a free port, which the child
// prints. The port is closed again when the child exits, so nothing holds it until the broker
// binds it. If python3 fails or prints nothing, toInt() gives 0.
int FreePort() {
    QProcess probe;
    probe.start(
        "python3",
        {"-c", "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"});
    probe.waitForFinished(10000);
    return probe.readAll().trimmed().toInt();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    // Each killed workstation runs in its own simulation process, so killing that process takes
    // exactly one workstation offline.
    constexpr int kKilled = 10;
    constexpr int kProcesses = 4;

    // One descriptor per connection, for the broker (inherited) and for the simulations.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Raises the soft descriptor limit to the hard one.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::printf("descriptor limit %llu\n", static_cast<unsigned long long>(limit.rlim_cur));

    test::TempDir dir;
    room::RoomPlan plan;
    plan.room = "BENCH";
    plan.workstations = room::ParseNames(std::to_string(count), "ws");
    plan.invigilators = {"invigilator"};
    plan.listenAddress = "127.0.0.1";
    plan.port = FreePort();
    plan.caPathOnClients = (dir.path() / "ca.crt").string();
    room::WriteRoom(plan, dir.path());
    // Adds "user root" to the broker's configuration when the benchmark runs as root.
    if (::geteuid() == 0) {
        std::ofstream(dir.path() / "mosquitto.conf", std::ios::app) << "user root\n";
    }
    QProcess broker;
    broker.start("mosquitto", {"-c", QString::fromStdString((dir.path() / "mosquitto.conf").string())});
    broker.waitForStarted();
    // The predicate never holds, so this call only waits out its 500 ms timeout while the broker
    // starts listening.
    test::WaitFor([] { return false; }, 500);

    const QString qorvane = QCoreApplication::applicationDirPath() + "/qorvane";
    const QString folder = QString::fromStdString((dir.path() / "workstations").string());
    std::vector<std::unique_ptr<QProcess>> simulations;
    const auto simulate = [&](int first, int n) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(
            qorvane, {"simulate", folder, "--first", QString::number(first), "--count", QString::number(n)});
        process->waitForStarted();
        simulations.push_back(std::move(process));
    };
    // Splits the other workstations over kProcesses processes with integer boundaries, so the
    // ranges meet and add up to exactly bulk. With 1000 workstations, bulk is 990 and the
    // processes start at 1, 248, 496 and 743 with 247, 248, 247 and 248 workstations.
    const int bulk = count - kKilled;
    for (int i = 0; i < kProcesses; ++i) {
        const int first = 1 + i * bulk / kProcesses;
        simulate(first, (i + 1) * bulk / kProcesses - i * bulk / kProcesses);
    }
    // Gives the killed workstations the numbers bulk+1 to count, one process each, at
    // simulations[kProcesses + i]; the kill loop below relies on that position.
    for (int i = 0; i < kKilled; ++i) {
        simulate(bulk + 1 + i, 1);
    }

    room::InvigilatorLink link(room::ReadBrokerSettings(dir.path() / "invigilators" / "invigilator.conf"));
    room::RoomWindow window(link);
    window.show();
    // Taken after the window is shown but before the link starts, so the final difference is what
    // the rows and their traffic add.
    const long windowBaseKb = RssKb(QCoreApplication::applicationPid());
    QElapsedTimer upTimer;
    upTimer.start();
    link.Start();
    if (!test::WaitFor([&] { return window.Model().OnlineCount() == count; }, 120000)) {
        std::printf("only %d of %d workstations came online\n", window.Model().OnlineCount(), count);
        return 1;
    }
    std::printf("%d workstations online after %.1f s\n", count, upTimer.elapsed() / 1000.0);

    // The event loop's longest stall while commands go out and answers come back.
    qint64 worstStallMs = 0;
    // Each 10 ms tick records how late it fired, which is its elapsed time minus the interval. The
    // largest lateness is the longest time the event loop did not run.
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstStallMs = std::max(worstStallMs, sinceTick.elapsed() - 10);
        sinceTick.restart();
    });
    ticker.start();

    // Counts acknowledgements per command id, so each round waits only on the answers to its own
    // command.
    std::map<std::string, int> acks;
    QObject::connect(&link, &room::InvigilatorLink::ackReceived,
                     [&](const room::CommandAck& ack) { ++acks[ack.commandId]; });
    std::vector<double> allAnswered;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Alternates the command kind each round, with StorageBlock on even rounds.
        const auto kind = round % 2 == 0 ? room::CommandKind::StorageBlock : room::CommandKind::StorageAllow;
        const auto command = link.Send(kind, 0, {});
        // Fails the whole run, with the count that did arrive, when Send returns nothing or fewer
        // than count acknowledgements arrive within 30 s.
        if (!command || !test::WaitFor([&] { return acks[command->id] == count; }, 30000)) {
            std::printf("round %d: %d of %d acknowledgements\n", round, command ? acks[command->id] : 0,
                        count);
            return 1;
        }
        allAnswered.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    ticker.stop();

    // A change repainted: one row's status as it arrives, then the table painted with every row.
    QElapsedTimer paint;
    std::vector<double> repaints;
    // Changes answered (modulo 40) in the first 20 rows. repaint() paints at once rather than
    // scheduling a paint, so the timed span covers both the model update and the paint.
    for (int i = 0; i < 20; ++i) {
        room::WorkstationStatus status = *window.Model().StatusOf(window.Model().WorkstationAt(i));
        status.answered = (status.answered + 1) % 40;
        paint.start();
        window.Model().Update(status);
        window.Table->viewport()->repaint();
        repaints.push_back(static_cast<double>(paint.nsecsElapsed()) / 1e6);
    }

    QElapsedTimer offline;
    offline.start();
    // SIGKILL ends these processes without letting them close their connections.
    for (int i = 0; i < kKilled; ++i) {
        ::kill(static_cast<pid_t>(simulations[static_cast<std::size_t>(kProcesses + i)]->processId()),
               SIGKILL);
    }
    // Records the result instead of exiting, so the report still prints; the exit code carries the
    // failure.
    const bool allOffline =
        test::WaitFor([&] { return window.Model().OnlineCount() == count - kKilled; }, 30000);
    const double offlineSeconds = offline.elapsed() / 1000.0;

    const long brokerKb = RssKb(broker.processId());
    const long windowKb = RssKb(QCoreApplication::applicationPid());
    std::printf(
        "\ncommand to all %d workstations until every acknowledgement is back (%d rounds):\n"
        "  p50 %.1f ms, p99 %.1f ms (goal: p99 <= 1000 ms)\n",
        count, rounds, Percentile(allAnswered, 0.5), Percentile(allAnswered, 0.99));
    std::printf("%d killed workstations shown offline after %.2f s%s (goal: <= 15 s)\n", kKilled,
                offlineSeconds, allOffline ? "" : " -- NOT ALL");
    std::printf("window repaints a changed row with %d rows: p50 %.1f ms, worst %.1f ms (goal: <= 50 ms)\n",
                count, Percentile(repaints, 0.5), Percentile(repaints, 1.0));
    std::printf("window's event loop: longest stall %lld ms while the commands were answered\n",
                static_cast<long long>(worstStallMs));
    std::printf(
        "memory: broker %.1f MB; this process (window, link, %d rows) %.1f MB, %.1f MB of it since the "
        "rows arrived\n",
        brokerKb / 1024.0, count, windowKb / 1024.0, (windowKb - windowBaseKb) / 1024.0);

    // Stops the simulations before the broker, waiting up to 5 s for each.
    for (auto& process : simulations) {
        process->terminate();
        process->waitForFinished(5000);
    }
    broker.terminate();
    broker.waitForFinished(5000);
    return allOffline ? 0 : 1;
}
