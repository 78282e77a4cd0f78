#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "prepare/exam_drive_builder.h"
#include "prepare/paper_source.h"
#include "support/temp_dir.h"

namespace vantrel::test {

// A small paper: three required questions (single choice, multiple choice, fill-in), two optional ones
// (true/false, typing) and two operation questions with a marked text file and a material archive.
// Paper 1 has password "PW1", paper 2 "PW2"; examinees "1001" (张三) and "1002" (李四).
prepare::PaperSource SmallPaperSource(int encrypt = 0);

// An exam drive and program folder prepared in a temporary folder.
struct PreparedExam {
    TempDir root;
    std::filesystem::path drive;       // root/drive
    std::filesystem::path programDir;  // root/program, holding path.ini
    prepare::PreparedDrive files;
};

void PrepareExam(PreparedExam& exam, const prepare::PaperSource& source);

// Rewrites the paper package with the deciphered configuration text changed by edit (for faulty packages
// that the preparation tool refuses to write).
void RewritePackageConfig(const PreparedExam& exam, const std::function<std::string(std::string)>& edit);

}  // namespace vantrel::test
