#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "db/exam_files.h"
#include "session/paper_connection.h"

namespace vantrel::platform {
class FileShareLock;
}

namespace vantrel::app {

// The paper version this client runs.
inline constexpr const char* ExpectedPaperVersion = "6";
using db::ExamInfName;

// The one record of the running session: folder layout, configuration, the stored examinee's identity and
// clock state, the companion client's link state and the flags that cross windows. It lives as long as the
// process; windows and operations are handed it explicitly.
struct ExamSession {
    ExamSession();
    ~ExamSession();
    ExamSession(const ExamSession&) = delete;
    ExamSession& operator=(const ExamSession&) = delete;

    // Folder layout. ExamDrive is the native folder the drive letter of "path.ini" stands for; every path
    // is built from it with "/".
    std::string ExamDriveLetter;  // "C:"
    std::string ExamDrive;
    std::string StudentDir;
    std::string ExamInfDir;
    std::string PaperStoreDir;
    std::string WorkDir;

    // "path.ini"
    std::string FloppyFlag;
    std::string FloppyDrive;

    // Exam configuration.
    std::string EnvY;  // invigilator password
    std::string EnvZ;  // password of the paper bank and the answer database
    std::string PaperVersion;
    std::string PaperType;
    std::string HdMethod;
    std::string DirList;
    std::string AppList;
    std::string ExamName;
    std::string ExamTime;
    std::string TypingTime;
    std::int32_t RequiredCount = 0;
    std::int32_t OptionalCount = 0;
    std::int32_t OptionalMustCount = 0;
    std::int32_t EncryptFlag = 0;
    std::int32_t ShutNetFlag = 1;
    std::int32_t ShutUsbFlag = 0;
    bool ExamDirMustExist = true;
    std::string TextCipherKey;
    std::string RequiredApps;

    // The stored examinee.
    std::string ExamineeId;
    std::string ExamineeName;
    std::string PaperPwd;
    std::string AbsentFlag;
    std::string SessionName;
    std::string ExamRoom;
    std::int32_t ExamNo = 0;
    std::int32_t ExamUseTime = 0;    // remaining exam seconds; negative in the grace period
    std::int32_t TypingUseTime = 0;  // remaining typing seconds
    std::string MaskFileList;
    std::string PaperFileList;
    std::int32_t AnsweredCount = 0;
    std::int32_t RemainingCount = 0;

    // Flags that cross windows.
    std::string LoginState = "0";  // "0" ordinary, "1" stored examinee unfinished, "2" submitted
    std::string PendingNotice;
    bool ResumeGranted = false;
    bool UsbBlocked = false;
    bool AnswerWindowActive = true;
    bool TheoryDirty = false;

    // Companion client link.
    std::uint64_t ClientWindow = 0;
    bool ClientOnline = false;
    // While a submission waits for the companion client's answer to its network submission: the package,
    // built and proved before the companion was asked, the warning that leads the final word and the
    // companion's window that was asked.
    struct PendingNetworkSubmission {
        std::string package;
        std::string warning;
        std::uint64_t companion = 0;
    };
    std::optional<PendingNetworkSubmission> NetworkSubmission;
    // The submission route has run (it runs once per process).
    bool SubmissionStarted = false;

    std::string LocalAddress;
    std::int64_t StartTick = 0;
    std::int32_t ClockCheckpoint = 0;
    std::int32_t CheckpointCountdown = 35;

    // The paper bank's connection while the bank is unpacked, and the lock on the paper package.
    std::unique_ptr<PaperConnection> PaperBank;
    std::unique_ptr<platform::FileShareLock> PaperPackageLock;
};

}  // namespace vantrel::app
