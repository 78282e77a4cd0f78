#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "db/exam_files.h"
#include "prepare/paper_source.h"

namespace vantrel::prepare {

struct DriveOptions {
    std::filesystem::path drive;                   // root folder of the exam drive
    std::optional<std::filesystem::path> pathIni;  // where to write the program folder's "path.ini"
    std::string driveLetter = "C:";                // the letter "path.ini" names for the drive
};

struct PreparedDrive {
    std::filesystem::path paperPackage;
    std::filesystem::path infoDb;
    std::optional<std::filesystem::path> pathIni;
};

// Writes the paper package (configuration, paper bank, answer database template) and the enrolment
// database into the drive's paper store, and "path.ini" when asked. Everything is built in a scratch
// folder first and moved into place at the end, so a failed preparation leaves the drive as it was.
PreparedDrive BuildExamDrive(const PaperSource& source, const DriveOptions& options);

// The deciphered exam configuration text that goes into the package (enciphered there).
std::string ExamConfigurationText(const PaperSource& source);

}  // namespace vantrel::prepare
