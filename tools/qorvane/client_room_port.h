#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "live_copy_store.h"
#include "platform/window_message.h"
#include "room_companion.h"

namespace vantrel::qorvane {

// The real exam client as the room sees it, through the messages of the link: who logged in, what state it
// is in, its remaining time (asked every AskSeconds, in the minutes the client answers in), the answers
// counted, how its live copies fare; and the room's commands given to it as the link's commands.
class ClientRoomPort : public QObject, public ExamClientPort {
    Q_OBJECT
  public:
    // post gives the client one message (false when no client is known or it did not take it).
    using Post = std::function<bool(std::uint64_t wParam, std::int64_t lParam)>;
    using CopyHealthOf = std::function<LiveCopyHealth(const std::string& ticket)>;
    static constexpr int AskSeconds = 15;
    static constexpr int ReplyWaitMs = 3000;
    // An answer stored this long ago that is not in a proven copy makes the copy late (copies follow
    // changes within 10 s).
    static constexpr std::int64_t CopyLateSeconds = 30;

    ClientRoomPort(Post post, CopyHealthOf copyHealth);

    // Every message of the link, the client's and the companion's own to it, as it goes, with the text the
    // service took from it (a login's ticket and name).
    void Observe(const platform::WindowMessage& message, const std::string& text);

    room::WorkstationStatus Status() const override;
    void Pass(const room::RoomCommand& command, Done done) override;

  private:
    void AskRemaining();
    void SetRemaining(std::int64_t seconds);

    Post post_;
    CopyHealthOf copyHealth_;
    room::WorkstationStatus status_;
    QElapsedTimer sinceRemaining_;
    QTimer ask_;
    // The command that waits for the client's reply: the reply's code and who to tell.
    std::optional<std::int64_t> awaitedReply_;
    Done awaiting_;
    QTimer replyWait_;
};

}  // namespace vantrel::qorvane
