/*
 * Tests TerminationSignals. While a watcher lives, SIGTERM and SIGHUP no longer reach the handlers
 * installed before it; each signal instead runs the watcher's callback later on the Qt event loop.
 * Only one watcher may exist at a time, and destroying it puts the previous handlers back.
 */
#include "platform/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <memory>

#include "platform/platform_error.h"

namespace vantrel::platform {
namespace {

// The counter is changed inside a signal handler, so it is a volatile sig_atomic_t, updated by
// plain assignment because compound operations on a volatile are deprecated in C++20.
volatile sig_atomic_t previousHandlerCalls = 0;
extern "C" void PreviousHandler(int) {
    previousHandlerCalls = previousHandlerCalls + 1;
}

TEST(TerminationSignals, EachRequestReachesTheEventLoopAndThePreviousHandlersComeBack) {
    int argc = 1;
    char name[] = "termination_signals_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ::signal(SIGTERM, PreviousHandler);
    ::signal(SIGHUP, PreviousHandler);

    int requests = 0;
    {
        TerminationSignals watcher([&] { ++requests; });
        // A second watcher cannot be built while the first is alive.
        EXPECT_THROW(TerminationSignals([] {}), PlatformError) << "one handler at a time";
        for (const int signal : {SIGTERM, SIGHUP}) {
            const int before = requests;
            ::raise(signal);
            EXPECT_EQ(requests, before) << "nothing runs inside the signal handler";
            // Polls the event loop up to 100 times, 10 ms each, until the callback has run.
            for (int i = 0; i < 100 && requests == before; ++i) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            }
            EXPECT_EQ(requests, before + 1) << signal;
        }
        EXPECT_EQ(previousHandlerCalls, 0);
    }
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    // With the watcher gone, both signals reach PreviousHandler again, and the count of requests
    // stays at 2.
    EXPECT_EQ(previousHandlerCalls, 2);
    EXPECT_EQ(requests, 2);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace vantrel::platform
