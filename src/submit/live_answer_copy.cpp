/*
 * Drives the live copy from a timer on the window's thread: each look starts either an answers
 * copy or, once the companion has proved the latest snapshot, a files package, never both in one
 * look. The steps that need the database connection run on the window's thread and the rest on one
 * of two workers. Their results come back through queued calls to Hand or HandFiles, which clear
 * the busy flags and post the open file to the companion. Take turns the companion's replies into
 * proven state, and that state decides what later looks copy again.
 */
#include "submit/live_answer_copy.h"

#include <fcntl.h>
#include <sqlite3.h>

#include "db/connection.h"
#include "db/db_error.h"
#include "platform/companion_link.h"
#include "platform/log_categories.h"
#include "submit/client_link.h"
#include "submit/live_files_package.h"

namespace vantrel::submit {

namespace fs = std::filesystem;

LiveAnswerCopy::LiveAnswerCopy(app::AppContext& context, platform::CompanionLink& link,
                               std::chrono::milliseconds spacing, std::chrono::milliseconds filesSpacing)
    : context_(context), link_(link), spacing_(spacing), filesSpacing_(filesSpacing) {
    // Look, and with it every start of a worker, runs on each timeout of look_ on the thread this
    // object lives on.
    connect(&look_, &QTimer::timeout, this, &LiveAnswerCopy::Look);
}

LiveAnswerCopy::~LiveAnswerCopy() {
    // Stopping the timer first keeps Look from starting a new worker while the running ones are
    // joined.
    look_.stop();
    for (std::jthread* worker : {&answersWorker_, &filesWorker_}) {
        if (worker->joinable()) {
            worker->join();
        }
    }
}

fs::path LiveAnswerCopy::SnapshotFile(const app::ExamSession& session) {
    return fs::path(session.ExamDrive) / ".vantrel_live" / "answers.db";
}

void LiveAnswerCopy::Watch(int intervalMs) {
    look_.start(intervalMs);
}

bool LiveAnswerCopy::Take(const platform::WindowMessage& message) {
    if (message.msg != platform::ClientMessage) {
        return false;
    }
    // A files reply clears the awaited package either way. Only a stored one makes its folder
    // signature the proven one, so a later package with the same signature is skipped.
    if (message.lParam == link::LiveFilesStored || message.lParam == link::LiveFilesFailed) {
        if (message.lParam == link::LiveFilesStored && awaitedFiles_) {
            provenFiles_ = *awaitedFiles_;
        }
        awaitedFiles_.reset();
        return true;
    }
    if (message.lParam != link::LiveCopyStored && message.lParam != link::LiveCopyFailed) {
        return false;
    }
    // The snapshot counts as proven only when no answers worker is rewriting the file, since the
    // file may then no longer hold the copy just proved.
    if (message.lParam == link::LiveCopyStored && awaited_) {
        proven_ = *awaited_;
        snapshotProven_ = !answersBusy_;
    }
    awaited_.reset();
    return true;
}

void LiveAnswerCopy::Look() {
    const auto now = std::chrono::steady_clock::now();
    const auto& connection = context_.sessionDb.adocon();
    // Nothing runs without an open answer database, an examinee and a companion window.
    if (connection == nullptr || context_.session.ExamineeId.empty() || link_.Current() == 0) {
        return;
    }
    // A started answers copy ends this look, so answers and files never start in the same look.
    if (!answersBusy_ && (!lastCopy_ || now - *lastCopy_ >= spacing_) && CopyAnswers(*connection, now)) {
        return;
    }
    // The files follow the answers: their package takes its answer database from the proven snapshot.
    if (!filesBusy_ && !answersBusy_ && !awaited_ && snapshotProven_ &&
        (!lastFiles_ || now - *lastFiles_ >= filesSpacing_)) {
        PackFiles(now);
    }
}

bool LiveAnswerCopy::CopyAnswers(db::Connection& connection, std::chrono::steady_clock::time_point now) {
    const Mark mark{&connection, connection.ChangeCount()};
    // Inside a transaction (a dialog's event loop during a store) the copy waits for the next look.
    if (mark == proven_ || sqlite3_get_autocommit(connection.Handle()) == 0) {
        return false;
    }
    const fs::path file = SnapshotFile(context_.session);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // Set before staging, so a staging that throws also waits a full spacing before the next try.
    lastCopy_ = now;
    // The file is about to be rewritten, so it can no longer serve as the files package's
    // database.
    snapshotProven_ = false;
    try {
        // Staging needs the connection and so runs here; Finish completes the copy on the worker,
        // which shares the staged copy through the shared pointer.
        auto staged = std::make_shared<db::Connection::StagedSnapshot>(connection.StageSnapshot(file));
        if (answersWorker_.joinable()) {
            answersWorker_.join();  // finished already: answersBusy_ was cleared by its hand-over
        }
        answersBusy_ = true;
        // The mark is captured by value, so a reply is matched to the state the copy was taken at.
        answersWorker_ = std::jthread([this, staged, file, mark] {
            platform::UniqueFd snapshot;
            try {
                staged->Finish();
                // If Finish throws or the open fails, the descriptor stays empty and Hand sends
                // nothing.
                snapshot = platform::UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            } catch (const db::DbError& failure) {
                qCWarning(platform::lcHandIn, "no live copy of the answers: %s", failure.what());
            }
            // The queued call runs Hand on this object's thread, where the busy flag and the
            // awaited mark are kept.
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
    // True even when staging threw: the look ends here and the copy is tried again after the
    // spacing.
    return true;
}

void LiveAnswerCopy::PackFiles(std::chrono::steady_clock::time_point now) {
    lastFiles_ = now;
    // A second name for the proven snapshot: the next copy of the answers replaces the file, not this.
    const fs::path proven = SnapshotFile(context_.session);
    const fs::path snapshot = proven.parent_path() / "files-answers.db";
    std::error_code error;
    // The old name is removed first because create_hard_link fails on an existing name; its error
    // is replaced by the link's.
    fs::remove(snapshot, error);
    fs::create_hard_link(proven, snapshot, error);
    if (error) {
        qCWarning(platform::lcHandIn, "no live copy of the examinee's files: %s", error.message().c_str());
        return;
    }
    auto package = std::make_shared<LiveFilesPackage>(context_, proven.parent_path());
    const fs::path folder = context_.session.StudentDir;
    if (filesWorker_.joinable()) {
        filesWorker_.join();
    }
    filesBusy_ = true;
    // sent copies provenFiles_ now, because Take changes that member on the window's thread while
    // the worker runs.
    filesWorker_ = std::jthread([this, package, snapshot, folder, sent = provenFiles_] {
        std::string signature = FolderSignature(folder);
        platform::UniqueFd file;
        // An unchanged folder is not packed: HandFiles gets an empty descriptor and only clears
        // the busy flag.
        if (signature != sent) {
            try {
                const fs::path packed = package->Pack(snapshot);
                file = platform::UniqueFd(::open(packed.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
                std::error_code ignored;
                // Removing the name after opening leaves the open descriptor readable, so no
                // package is left in the folder.
                fs::remove(packed, ignored);  // the open file is what goes
            } catch (const std::exception& failure) {
                qCWarning(platform::lcHandIn, "no live copy of the examinee's files: %s", failure.what());
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, fd = std::make_shared<platform::UniqueFd>(std::move(file)), package,
             signature = std::move(signature)] { HandFiles(std::move(*fd), package->Name(), signature); },
            Qt::QueuedConnection);
    });
}

void LiveAnswerCopy::Hand(platform::UniqueFd snapshot, Mark mark) {
    // Cleared before the checks, so the next look can start a copy even when nothing is posted.
    answersBusy_ = false;
    const platform::WindowHandle handle = link_.Current();
    if (!snapshot || handle == 0) {
        return;  // taken again at a later look
    }
    if (link_.Post(handle, {platform::ClientMessage, 0, link::LiveAnswers}, context_.session.ExamineeId,
                   snapshot.get())) {
        // Only a successful post awaits a reply; otherwise the mark never becomes proven and the
        // next look copies again.
        awaited_ = mark;
    }
}

void LiveAnswerCopy::HandFiles(platform::UniqueFd package, const std::string& name,
                               const std::string& signature) {
    filesBusy_ = false;
    const platform::WindowHandle handle = link_.Current();
    if (!package || handle == 0) {
        return;  // unchanged, or packed again after the spacing
    }
    if (link_.Post(handle, {platform::ClientMessage, 0, link::LiveFiles}, name, package.get())) {
        // As with the answers, a failed post leaves nothing awaited and the folder is packed again
        // after the files spacing.
        awaitedFiles_ = signature;
    }
}

}  // namespace vantrel::submit
