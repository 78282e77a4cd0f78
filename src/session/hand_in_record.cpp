/*
 * Keeps the hand-in record file in the paper store. The file is written and synced with the
 * examinee's id when a hand-in starts, then removed and synced once its package is proved.
 * HandInUnfinished reads it back and compares it with the stored examinee.
 */
#include "session/hand_in_record.h"

#include <system_error>

#include "platform/log_categories.h"
#include "services/file_io.h"
#include "services/string_utils.h"

namespace vantrel::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordName = "handin.pending";

}  // namespace

fs::path HandInRecordFile(const ExamSession& session) {
    return fs::path(session.PaperStoreDir) / kRecordName;
}

void RecordHandInStarted(const ExamSession& session) {
    const fs::path file = HandInRecordFile(session);
    // The trailing newline is stripped again by TrimLowChars when HandInUnfinished compares the
    // id.
    WriteFileReplacing(file, session.ExamineeId + "\n");
    SyncToDisk(file);
}

void RecordHandInProved(const ExamSession& session) {
    const fs::path file = HandInRecordFile(session);
    std::error_code error;
    // Removing a file that is not there sets no error, so proving the same hand-in twice takes the
    // normal path.
    fs::remove(file, error);
    if (error) {
        qCWarning(platform::lcHandIn, "cannot remove the hand-in record \"%s\": %s", file.c_str(),
                  error.message().c_str());
        return;
    }
    SyncToDisk(file);
}

bool HandedInExamineeStored(const ExamSession& session) {
    // Any flag other than "0" or "1", including "2" written at submission or an empty one, counts
    // as handed in.
    return !session.ExamineeId.empty() && session.AbsentFlag != "0" && session.AbsentFlag != "1";
}

bool HandInUnfinished(const ExamSession& session) {
    if (!HandedInExamineeStored(session)) {
        return false;
    }
    try {
        // A record naming another examinee, or one that cannot be read, means this examinee's
        // hand-in is not unfinished.
        return TrimLowChars(ReadWholeFile(HandInRecordFile(session))) == session.ExamineeId;
    } catch (const std::exception&) {
        return false;  // no record: the hand-in was proved (or predates the record)
    }
}

}  // namespace vantrel::app
