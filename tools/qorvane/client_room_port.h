#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

#include "platform/window_message.h"
#include "room_companion.h"

namespace vantrel::qorvane {

// The real exam client as the room sees it, through the messages of the link: what state it is in, its
// remaining time (asked every AskSeconds, in the minutes the client answers in), the answers counted; and
// the room's commands given to it as the link's commands.
class ClientRoomPort : public QObject, public ExamClientPort {
    Q_OBJECT
  public:
    // post gives the client one message (false when no client is known or it did not take it).
    using Post = std::function<bool(std::uint64_t wParam, std::int64_t lParam)>;
    static constexpr int AskSeconds = 15;
    static constexpr int ReplyWaitMs = 3000;

    explicit ClientRoomPort(Post post);

    // Every message of the link, the client's and the companion's own to it, as it goes.
    void Observe(const platform::WindowMessage& message);

    room::WorkstationStatus Status() const override;
    void Pass(const room::RoomCommand& command, Done done) override;

  private:
    void AskRemaining();
    void SetRemaining(std::int64_t seconds);

    Post post_;
    room::WorkstationStatus status_;
    QElapsedTimer sinceRemaining_;
    QTimer ask_;
    // The command that waits for the client's reply: the reply's code and who to tell.
    std::optional<std::int64_t> awaitedReply_;
    Done awaiting_;
    QTimer replyWait_;
};

}  // namespace vantrel::qorvane
