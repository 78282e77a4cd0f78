#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/exam_files.h"
#include "session/exam_session.h"

namespace vantrel::app {

using db::ControlDbName;
using db::FixedDbPassword;
using db::PaperDbName;
using db::PaperPackageName;

// The paper package of the drive (its name looked up without regard to case).
std::filesystem::path PaperPackagePath(const ExamSession& session);
// WorkDir/VTEXAMCTRLDB, where the paper bank lies while it is unpacked.
std::filesystem::path ControlDbPath(const ExamSession& session);

// Unpacks the paper bank out of the paper package into WorkDir. Raises on failure.
void ex_paper(const ExamSession& session);
// Sets up the paper bank's connection; the first query opens it.
void setconpaper(ExamSession& session);
// Unpacks the paper bank into WorkDir when it is not there and sets up its connection when there is none.
void OpenPaperBank(ExamSession& session);
// Closes the paper bank's connection and deletes the unpacked bank.
void clear_paper(ExamSession& session);

// Writes the material file of one Texamfiles row: an archive row into WorkDir (unpacked into the examinee
// folder when unpack is set), a plain file into the examinee folder. A file id without a row or without
// content writes nothing. Raises when writing or unpacking fails.
void ex_files(ExamSession& session, const std::string& fileId, bool unpack);
// Writes the picture of a question to WorkDir/<number>.bmp when it has one.
void ex_images(ExamSession& session, const std::string& number);

// True when the file opens with password as an answer database holding a session row. The copies of the
// answer database are keyed as the live one, with the exam's database password (usually the fixed one).
bool checkDBnormal(const std::filesystem::path& file, std::string_view password);

// Size of a file in bytes (64-bit: packages of 2 GB and more are measured correctly). Raises when the file
// cannot be opened.
std::int64_t getfsize(const std::filesystem::path& file);

// Keeps the paper package open with writing denied to others (open = true) or lets it go; errors ignored.
void protectfile(ExamSession& session, bool open);

}  // namespace vantrel::app
