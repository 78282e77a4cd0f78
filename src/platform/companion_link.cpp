/*
 * Keeps at most one connection to the companion's link socket. Connect dials the socket, checks
 * the peer's uid against trusted_ and arms a QSocketNotifier that calls Receive. The QTimer calls
 * Look while unconnected. Post sends only on the current handle, Receive hands frames to
 * onMessage_, and Drop tears everything down and reports onLost_. A nonzero handle_ marks the
 * connected state; connection_, peer_ and notifier_ are set and cleared together with it.
 */
#include "platform/companion_link.h"

#include <QSocketNotifier>
#include <algorithm>
#include <random>

#include "platform/link_socket.h"
#include "platform/log_categories.h"
#include "platform/peer_credentials.h"

namespace vantrel::platform {
namespace {

// Handles of connections: a random start (so that a handle of an earlier run is not this run's) counted up,
// with bit 61 set and below 2^62, like every window handle.
WindowHandle NextConnectionHandle() {
    // Seeded once per process. The shift leaves the low 16 bits zero at the start, and the count
    // rises from there.
    static WindowHandle next = [] {
        std::random_device random;
        return static_cast<WindowHandle>(random()) << 16;
    }();
    ++next;
    // The mask keeps the low 61 bits, and setting bit 61 puts every handle in [2^61, 2^62). For
    // example, next = 5 gives 0x2000000000000005. A handle is therefore never 0, which stays free
    // to mean "no connection".
    return (next & ((WindowHandle{1} << 61) - 1)) | (WindowHandle{1} << 61);
}

}  // namespace

CompanionLink::CompanionLink(std::filesystem::path socket, std::vector<uid_t> trusted, QObject* parent)
    : QObject(parent), socket_(std::move(socket)), trusted_(std::move(trusted)) {
    // The timer stays idle until Watch starts it.
    connect(&watch_, &QTimer::timeout, this, &CompanionLink::Look);
}

CompanionLink::~CompanionLink() = default;

void CompanionLink::SetReceivers(Receiver message, std::function<void()> connected,
                                 std::function<void()> lost) {
    onMessage_ = std::move(message);
    onConnected_ = std::move(connected);
    onLost_ = std::move(lost);
}

void CompanionLink::Watch(int intervalMs) {
    watch_.start(intervalMs);
}

WindowHandle CompanionLink::Connect() {
    // An existing connection is returned as it is; no new socket is opened.
    if (handle_ != 0) {
        return handle_;
    }
    UniqueFd connection = ConnectToLinkSocket(socket_);
    if (!connection) {
        return 0;
    }
    const std::optional<PeerCredentials> peer = PeerOf(connection.get());
    // A peer whose credentials cannot be read is refused just like an untrusted one; -1 stands for
    // it in refusedLast_.
    if (!peer || std::ranges::find(trusted_, peer->uid) == trusted_.end()) {
        const uid_t uid = peer ? peer->uid : static_cast<uid_t>(-1);
        // Each watch tick retries the connection, so the same refusal is logged only once. A
        // different uid logs again, and a successful connection clears the memory so that a later
        // refusal is logged anew.
        if (refusedLast_ != uid) {
            qCWarning(lcCompanion,
                      "refused the companion at %s: it runs as %s, not as the companion's account",
                      socket_.c_str(), (peer ? DescribeUser(uid) : std::string("an unknown user")).c_str());
            refusedLast_ = uid;
        }
        return 0;
    }
    refusedLast_.reset();
    connection_ = std::move(connection);
    peer_ = peer->uid;
    handle_ = NextConnectionHandle();
    // The notifier is a child of this object and calls Receive whenever the socket becomes
    // readable.
    notifier_ = new QSocketNotifier(connection_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CompanionLink::Receive);
    return handle_;
}

void CompanionLink::Look() {
    // Only connections the watch makes are reported. Callers of Connect get the handle back
    // directly.
    if (handle_ == 0 && Connect() != 0 && onConnected_) {
        onConnected_();
    }
}

bool CompanionLink::Post(WindowHandle handle, const WindowMessage& message, const std::string& text, int fd) {
    // A handle from an earlier connection is refused, so a message meant for a companion that went
    // away is not sent to its successor.
    if (handle == 0 || handle != handle_) {
        return false;
    }
    if (SendLinkFrame(connection_.get(), LinkFrame{message, text}, fd)) {
        return true;
    }
    // Only errors showing the peer is gone drop the connection; any other failure leaves it open
    // for a later send.
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) {
        Drop();
    }
    return false;
}

void CompanionLink::Receive() {
    const WindowHandle handle = handle_;
    ReceivedLinkFrame received = ReceiveLinkFrame(connection_.get());
    switch (received.kind) {
        case ReceivedLinkFrame::Kind::NothingYet:
            return;
        case ReceivedLinkFrame::Kind::Closed:
            Drop();
            return;
        case ReceivedLinkFrame::Kind::Malformed:
            // A malformed frame is skipped, and the connection stays open.
            qCWarning(lcCompanion, "dropped a malformed packet from the companion");
            return;
        case ReceivedLinkFrame::Kind::Frame:
            break;
    }
    // The companion passes no files; one passed anyway is closed with received.
    if (onMessage_ && handle == handle_) {
        // peer_ is the uid checked at connect time.
        onMessage_(received.frame.message, peer_);
    }
}

void CompanionLink::Drop() {
    // Dropping twice does nothing, and onLost_ is reported only once per connection.
    if (handle_ == 0) {
        return;
    }
    // The notifier may be the one whose signal runs now: deleted later.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
    connection_.Reset();
    handle_ = 0;
    peer_ = static_cast<uid_t>(-1);
    // onLost_ runs after all state is cleared, so the callback sees the link unconnected and may
    // call Connect.
    if (onLost_) {
        onLost_();
    }
}

}  // namespace vantrel::platform
