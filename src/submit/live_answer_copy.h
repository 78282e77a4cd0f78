#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/unique_fd.h"
#include "platform/window_message.h"
#include "session/app_context.h"

namespace vantrel::db {
class Connection;
}
namespace vantrel::platform {
class CompanionLink;
}

namespace vantrel::submit {

// How often the answer database is looked at for changes, and the least time between two copies.
inline constexpr int LiveCopyLookIntervalMs = 500;
inline constexpr std::chrono::milliseconds LiveCopySpacing{9000};

// Keeps the room's live copy of the examinee's answers: while a companion service is connected and an
// examinee's answer database is open, every change of it (an answer, a doubt flag, a checkpoint) is
// followed, at most once per spacing, by a snapshot of the database handed to the companion as an open
// file. Only the snapshot's copy needs the connection (the window's thread); its sync runs on a worker.
// A copy the companion does not prove is taken again at the next look. Without a companion nothing runs.
class LiveAnswerCopy : public QObject {
    Q_OBJECT
  public:
    LiveAnswerCopy(app::AppContext& context, platform::CompanionLink& link,
                   std::chrono::milliseconds spacing = LiveCopySpacing);
    ~LiveAnswerCopy() override;
    LiveAnswerCopy(const LiveAnswerCopy&) = delete;
    LiveAnswerCopy& operator=(const LiveAnswerCopy&) = delete;

    // Starts looking every intervalMs.
    void Watch(int intervalMs = LiveCopyLookIntervalMs);
    // Takes the companion's answer about a live copy; false for every other message.
    bool Take(const platform::WindowMessage& message);

    // Where the snapshots are written before they are handed over.
    static std::filesystem::path SnapshotFile(const app::ExamSession& session);

  private:
    // The connection and its change count a copy was taken at.
    struct Mark {
        const db::Connection* connection = nullptr;
        std::int64_t changes = -1;
        bool operator==(const Mark&) const = default;
    };

    void Look();
    void Hand(platform::UniqueFd snapshot, Mark mark);

    app::AppContext& context_;
    platform::CompanionLink& link_;
    std::chrono::milliseconds spacing_;
    QTimer look_;
    std::optional<std::chrono::steady_clock::time_point> lastCopy_;
    Mark proven_;
    std::optional<Mark> awaited_;
    bool busy_ = false;
    std::jthread worker_;
};

}  // namespace vantrel::submit
