/*
 * Turns SIGTERM and SIGHUP into a Qt callback through a pipe. The handler writes one byte to the
 * write end, which is kept in a global atomic. A QSocketNotifier on the read end calls OnReadable
 * in the event loop, and that calls onRequest. Because the pipe and the saved actions are global,
 * only one instance may exist at a time.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/platform_error.h"

namespace vantrel::platform {
namespace {

constexpr int HandledSignals[] = {SIGTERM, SIGHUP};

// The write end of the active instance's pipe, for the signal handler.
std::atomic<int> signalPipe{-1};
// Indexed like HandledSignals. The constructor fills it and the destructor restores it.
struct sigaction previousActions[std::size(HandledSignals)];

extern "C" void OnTerminationSignal(int signal) {
    // write may change errno, and the interrupted code must see its own value again.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    // A value of -1 means no instance exists, so the signal is dropped.
    if (const int fd = signalPipe.load(); fd >= 0) {
        // A full pipe already holds a request; nothing more to say.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onRequest, QObject* parent)
    : QObject(parent), onRequest_(std::move(onRequest)) {
    if (signalPipe.load() >= 0) {
        throw PlatformError("the termination signals are already handled");
    }
    // O_NONBLOCK lets the handler's write fail instead of blocking when the pipe is full. It also
    // ends the read loop once the pipe is drained.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw PlatformError(ErrorText("cannot create the signal pipe", errno));
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
    // The pipe is published before the handlers are installed, so a signal right after
    // installation finds it.
    signalPipe.store(pipe_[1]);
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(HandledSignals[i], &action, &previousActions[i]);
    }
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
        ::sigaction(HandledSignals[i], &previousActions[i], nullptr);
    }
    // The handlers are restored before the pipe is cleared and closed, so no handler writes to a
    // closed descriptor.
    signalPipe.store(-1);
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::OnReadable() {
    char bytes[64];
    bool requested = false;
    // All pending bytes are drained, so several signals between two event-loop turns lead to one
    // call.
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
        requested = true;
    }
    if (requested && onRequest_) {
        onRequest_();
    }
}

}  // namespace vantrel::platform
