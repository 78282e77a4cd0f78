#include "session/hand_in_record.h"

#include <iostream>
#include <system_error>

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
    WriteFileReplacing(file, session.ExamineeId + "\n");
    SyncToDisk(file);
}

void RecordHandInProved(const ExamSession& session) {
    const fs::path file = HandInRecordFile(session);
    std::error_code error;
    fs::remove(file, error);
    if (error) {
        std::cerr << "vantrel: cannot remove the hand-in record " << file << ": " << error.message() << "\n";
        return;
    }
    SyncToDisk(file);
}

bool HandedInExamineeStored(const ExamSession& session) {
    return !session.ExamineeId.empty() && session.AbsentFlag != "0" && session.AbsentFlag != "1";
}

bool HandInUnfinished(const ExamSession& session) {
    if (!HandedInExamineeStored(session)) {
        return false;
    }
    try {
        return TrimLowChars(ReadWholeFile(HandInRecordFile(session))) == session.ExamineeId;
    } catch (const std::exception&) {
        return false;  // no record: the hand-in was proved (or predates the record)
    }
}

}  // namespace vantrel::app
