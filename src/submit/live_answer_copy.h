#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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
// The least time between two packages of the examinee's files.
inline constexpr std::chrono::milliseconds LiveFilesSpacing{60000};

// Keeps the room's live copy of the examinee's answers: while a companion service is connected and an
// examinee's answer database is open, every change of it (an answer, a doubt flag, a checkpoint) is
// followed, at most once per spacing, by a snapshot of the database handed to the companion as an open
// file. Only the snapshot's copy needs the connection (the window's thread); its sync runs on a worker.
// A copy the companion does not prove is taken again at the next look. Without a companion nothing runs.
//
// The examinee's files go as well: when a file of the examinee folder was added, removed, resized or saved,
// at most once per files spacing, a worker of its own packs the environment as "换机导出" does and the
// package is handed over as an open file. Its answer database is the last snapshot the companion proved
// (kept by a link while the answers go on), so the room's answers.db is never older than the package's.
class LiveAnswerCopy : public QObject {
    Q_OBJECT
  public:
    LiveAnswerCopy(app::AppContext& context, platform::CompanionLink& link,
                   std::chrono::milliseconds spacing = LiveCopySpacing,
                   std::chrono::milliseconds filesSpacing = LiveFilesSpacing);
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
    // Starts a copy of the answers; false when none is needed now.
    bool CopyAnswers(db::Connection& connection, std::chrono::steady_clock::time_point now);
    void PackFiles(std::chrono::steady_clock::time_point now);
    void Hand(platform::UniqueFd snapshot, Mark mark);
    void HandFiles(platform::UniqueFd package, const std::string& name, const std::string& signature);

    app::AppContext& context_;
    platform::CompanionLink& link_;
    std::chrono::milliseconds spacing_;
    std::chrono::milliseconds filesSpacing_;
    QTimer look_;
    std::optional<std::chrono::steady_clock::time_point> lastCopy_;
    Mark proven_;
    std::optional<Mark> awaited_;
    // The examinee folder's signature of the last proven package, and of the one handed over.
    std::optional<std::chrono::steady_clock::time_point> lastFiles_;
    std::optional<std::string> provenFiles_;
    std::optional<std::string> awaitedFiles_;
    // The snapshot file holds the copy the companion proved last.
    bool snapshotProven_ = false;
    bool answersBusy_ = false;
    bool filesBusy_ = false;
    std::jthread answersWorker_;
    std::jthread filesWorker_;
};

}  // namespace vantrel::submit
