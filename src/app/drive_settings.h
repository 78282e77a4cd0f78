#pragma once

#include <filesystem>

#include "session/exam_session.h"

namespace vantrel::platform {
class Drives;
}

namespace vantrel::app {

inline constexpr const char* PathIniName = "path.ini";
inline constexpr const char* PathIniSection = "可写磁盘盘符";

// Reads the program folder's "path.ini" into FloppyFlag, ExamDriveLetter and FloppyDrive (defaults "0",
// "C:", "A:"; every value upper-cased). A drive that is not a fixed disk of this workstation falls back to
// "C:". ExamDrive becomes the native folder of the letter.
void ReadDriveSettings(ExamSession& session, const std::filesystem::path& programDir,
                       const platform::Drives& drives);

// StudentDir, ExamInfDir, PaperStoreDir below ExamDrive and WorkDir = programDir/source.
void BuildFolderLayout(ExamSession& session, const std::filesystem::path& programDir);

}  // namespace vantrel::app
