#pragma once

#include <filesystem>

#include "prepare/paper_source.h"

namespace vantrel::prepare {

// Reads a paper source: a YAML file naming the exam settings, questions, papers, material files, the draw
// plan and the enrolment list; pictures and material files are read from paths relative to the file's
// folder. Errors name the file, the line and what is wrong.
PaperSource ParsePaperSourceFile(const std::filesystem::path& file);

// The same from text; relative paths are taken from baseFolder, messages name origin.
PaperSource ParsePaperSource(const std::string& text, const std::filesystem::path& baseFolder,
                             const std::string& origin);

}  // namespace vantrel::prepare
