/*
 * Asks the companion service for the room's live copies over a local socket. Ask connects, checks
 * the peer's uid and sends one request frame. It then reads frames until the final answer,
 * collecting LiveCopyItem frames together with any file descriptor passed with them.
 * ListRoomBackups and FetchRoomBackup turn those items into result structs. Every failure raises
 * std::runtime_error.
 */
#include "console/room_backup.h"

#include <stdexcept>

#include "platform/companion_endpoint.h"
#include "platform/link_socket.h"
#include "platform/peer_credentials.h"

namespace vantrel::console {
namespace {

// The 10-second wait applies to each frame separately, so a steady stream of frames can take
// longer than that in total.
constexpr int kAnswerWaitMs = 10000;
// More items than any room has examinees is no answer of the companion's.
constexpr std::size_t kMostItems = 10000;

// One item frame and the descriptor passed with it, which may be empty.
struct Item {
    platform::LinkFrame frame;
    platform::UniqueFd file;
};

// Sends one request and collects its items up to the final answer.
std::vector<Item> Ask(std::int64_t request, const std::string& text) {
    const std::filesystem::path socket = platform::CompanionSocketDir() / platform::CompanionControlSocket;
    const platform::UniqueFd connection = platform::ConnectToLinkSocket(socket);
    if (!connection) {
        throw std::runtime_error("the companion service is not running (nothing listens at " +
                                 socket.string() + ")");
    }
    // Credentials are read from the connected socket; a missing peer or a uid that
    // IsTrustedCompanion rejects ends the call before anything is sent.
    const std::optional<platform::PeerCredentials> peer = platform::PeerOf(connection.get());
    if (!peer || !platform::IsTrustedCompanion(peer->uid)) {
        throw std::runtime_error("the process listening at " + socket.string() +
                                 " is not the companion service");
    }
    // The request code travels in lParam with wParam 0, and text carries its argument (empty for a
    // list, a ticket for a fetch).
    if (!platform::SendLinkFrame(connection.get(), {{platform::ClientMessage, 0, request}, text})) {
        throw std::runtime_error("the companion service did not take the request");
    }
    std::vector<Item> items;
    for (;;) {
        if (!platform::WaitReadable(connection.get(), kAnswerWaitMs)) {
            throw std::runtime_error("the companion service did not answer");
        }
        platform::ReceivedLinkFrame received = platform::ReceiveLinkFrame(connection.get());
        if (received.kind == platform::ReceivedLinkFrame::Kind::Closed) {
            throw std::runtime_error("the companion service closed the connection without an answer");
        }
        if (received.kind != platform::ReceivedLinkFrame::Kind::Frame) {
            // Any result that is neither a frame nor a close is skipped, and the wait starts
            // again.
            continue;
        }
        const platform::WindowMessage& message = received.frame.message;
        // Items beyond kMostItems are dropped, but reading continues until the final answer
        // arrives.
        if (message.lParam == platform::LiveCopyItem && items.size() < kMostItems) {
            items.push_back({std::move(received.frame), std::move(received.passed)});
        } else if (message.lParam == 0) {
            if (message.wParam != 0) {
                throw std::runtime_error("the companion service refused: " + received.frame.text);
            }
            return items;
        }
    }
}

}  // namespace

std::vector<RoomBackup> ListRoomBackups() {
    std::vector<RoomBackup> backups;
    for (const Item& item : Ask(platform::ListLiveCopiesRequest, {})) {
        // The frame's text is taken as the ticket and its wParam as the time.
        backups.push_back({item.frame.text, static_cast<std::int64_t>(item.frame.message.wParam)});
    }
    return backups;
}

std::vector<RoomBackupFile> FetchRoomBackup(const std::string& ticket) {
    std::vector<RoomBackupFile> files;
    for (Item& item : Ask(platform::FetchLiveCopyRequest, ticket)) {
        // Items without a passed descriptor are dropped, and each descriptor's ownership moves
        // into the result.
        if (item.file) {
            files.push_back({item.frame.text, item.frame.message.wParam, std::move(item.file)});
        }
    }
    return files;
}

}  // namespace vantrel::console
