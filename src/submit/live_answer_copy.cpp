#include "submit/live_answer_copy.h"

#include <fcntl.h>
#include <sqlite3.h>

#include "db/connection.h"
#include "db/db_error.h"
#include "platform/companion_link.h"
#include "platform/log_categories.h"
#include "submit/client_link.h"

namespace vantrel::submit {

namespace fs = std::filesystem;

LiveAnswerCopy::LiveAnswerCopy(app::AppContext& context, platform::CompanionLink& link,
                               std::chrono::milliseconds spacing)
    : context_(context), link_(link), spacing_(spacing) {
    connect(&look_, &QTimer::timeout, this, &LiveAnswerCopy::Look);
}

LiveAnswerCopy::~LiveAnswerCopy() {
    look_.stop();
    if (worker_.joinable()) {
        worker_.join();
    }
}

fs::path LiveAnswerCopy::SnapshotFile(const app::ExamSession& session) {
    return fs::path(session.ExamDrive) / ".vantrel_live" / "answers.db";
}

void LiveAnswerCopy::Watch(int intervalMs) {
    look_.start(intervalMs);
}

bool LiveAnswerCopy::Take(const platform::WindowMessage& message) {
    if (message.msg != platform::ClientMessage ||
        (message.lParam != link::LiveCopyStored && message.lParam != link::LiveCopyFailed)) {
        return false;
    }
    if (message.lParam == link::LiveCopyStored && awaited_) {
        proven_ = *awaited_;
    }
    awaited_.reset();
    return true;
}

void LiveAnswerCopy::Look() {
    const auto now = std::chrono::steady_clock::now();
    const auto& connection = context_.sessionDb.adocon();
    if (busy_ || connection == nullptr || context_.session.ExamineeId.empty() || link_.Current() == 0 ||
        (lastCopy_ && now - *lastCopy_ < spacing_)) {
        return;
    }
    const Mark mark{connection.get(), connection->ChangeCount()};
    // Inside a transaction (a dialog's event loop during a store) the copy waits for the next look.
    if (mark == proven_ || sqlite3_get_autocommit(connection->Handle()) == 0) {
        return;
    }
    const fs::path file = SnapshotFile(context_.session);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    lastCopy_ = now;
    try {
        auto staged = std::make_shared<db::Connection::StagedSnapshot>(connection->StageSnapshot(file));
        if (worker_.joinable()) {
            worker_.join();  // finished already: busy_ was cleared by its hand-over
        }
        busy_ = true;
        worker_ = std::jthread([this, staged, file, mark] {
            platform::UniqueFd snapshot;
            try {
                staged->Finish();
                snapshot = platform::UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            } catch (const db::DbError& failure) {
                qCWarning(platform::lcHandIn, "no live copy of the answers: %s", failure.what());
            }
            QMetaObject::invokeMethod(
                this,
                [this, fd = std::make_shared<platform::UniqueFd>(std::move(snapshot)), mark] {
                    Hand(std::move(*fd), mark);
                },
                Qt::QueuedConnection);
        });
    } catch (const db::DbError& failure) {
        qCWarning(platform::lcHandIn, "no live copy of the answers: %s", failure.what());
    }
}

void LiveAnswerCopy::Hand(platform::UniqueFd snapshot, Mark mark) {
    busy_ = false;
    const platform::WindowHandle handle = link_.Current();
    if (!snapshot || handle == 0) {
        return;  // taken again at a later look
    }
    if (link_.Post(handle, {platform::ClientMessage, 0, link::LiveAnswers}, context_.session.ExamineeId,
                   snapshot.get())) {
        awaited_ = mark;
    }
}

}  // namespace vantrel::submit
