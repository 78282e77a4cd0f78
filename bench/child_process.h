#pragma once

// Whole-process measurements of the benchmarks: a step runs in a forked child, so that its time and its
// peak resident memory are its own.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

namespace vantrel::bench {

struct ChildRun {
    double seconds = 0;
    long peakKb = 0;
    double PeakMb() const { return static_cast<double>(peakKb) / 1024; }
};

// Runs work in a child process and measures it; the benchmark stops when the work fails (returns false
// or throws).
inline ChildRun RunInChild(const std::function<bool()>& work) {
    std::fflush(nullptr);  // the child must not print the parent's buffered lines again
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        bool ok = false;
        try {
            ok = work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
        }
        std::fflush(nullptr);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a benchmark step failed\n");
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

}  // namespace vantrel::bench
