#pragma once

#include <filesystem>

#include "db/exam_files.h"
#include "session/exam_session.h"

namespace vantrel::app {

using db::ConfigFileName;
inline constexpr const char* ConfigPlainFileName = "vtexamconf1.ini";
inline constexpr const char* ConfigSection = "examenv";

// Reads section "examenv" of the deciphered configuration into the session, in the order of its keys.
void ReadExamConfiguration(ExamSession& session, const std::filesystem::path& plainFile);

}  // namespace vantrel::app
