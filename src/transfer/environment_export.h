#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "session/app_context.h"

namespace vantrel::console {

// What an environment export achieved.
struct ExportReport {
    // The package is complete under its final name.
    bool written = false;
    std::filesystem::path package;
    // Files of the exam folders that could not be read (no permission, vanished, not a plain file or
    // folder) and so are not in the package, relative to the exam drive with "/" separators.
    std::vector<std::string> unreadableFiles;
    // Files of the exam folders left out because the package holds another file under their name (a "\"
    // in a file name reads as a folder separator there), named the same way.
    std::vector<std::string> sameNameFiles;
};

// The scratch folder of environment exports and imports, below the exam drive.
std::filesystem::path ScratchFolder(const app::ExamSession& session);

// Copies every folder of dirList that exists below the exam drive into scratch; the live answer database
// goes in as a snapshot taken through the database. What cannot be read is named in unreadable; failing
// to write the copy raises.
void CopyEnvironment(app::AppContext& context, const std::string& dirList,
                     const std::filesystem::path& scratch, std::vector<std::string>& unreadable);

// How the answer database goes into a package: a copy taken through the database, written to destination.
using DatabaseCopy = std::function<void(const std::filesystem::path& destination)>;

// Copies every folder of dirList that exists below the exam drive into scratch, leaving out the live answer
// database (database, with the files the engine keeps beside it) and putting copyDatabase's copy in its
// place. Touches no connection itself: a worker thread may call it.
void CopyEnvironmentWith(const std::filesystem::path& examDrive, const std::filesystem::path& database,
                         const std::string& dirList, const std::filesystem::path& scratch,
                         const DatabaseCopy& copyDatabase, std::vector<std::string>& unreadable);

// A step of PackEnvironment that failed: what the invigilator is told of it, and what the export found up
// to then (nothing written); what() is the cause.
class PackFailure : public std::runtime_error {
  public:
    PackFailure(std::string text, const std::exception& cause, ExportReport found)
        : std::runtime_error(cause.what()), userText(std::move(text)), report(std::move(found)) {}
    std::string userText;
    ExportReport report;
};

// What exportenv does, without dialogs and without the answer database's connection, so that a worker
// thread may pack while the exam goes on: the folders copied into scratch (the database through
// copyDatabase), the descriptor, the archive under a temporary name renamed to package when complete.
// context gives the session and the clock only. Raises PackFailure; the scratch folder is emptied in every
// case.
ExportReport PackEnvironment(app::AppContext& context, const std::filesystem::path& database,
                             const std::string& dirList, const std::filesystem::path& scratch,
                             const std::filesystem::path& package, const DatabaseCopy& copyDatabase);

// Packs the exam environment: every folder of dirList that exists below the exam drive, copied into the
// scratch folder (the answer database through a snapshot of the live database), with the descriptor
// "check.ini" in the exam information folder, zipped with the archive password into packageFile. A bare
// packageFile name is placed in the paper store. The package is written under a temporary name and
// renamed when complete, so an older package of the same name stays until the new one replaces it and a
// failed export leaves no partial package. Failures are reported to the user through context.dialogs
// and in the report; the scratch folder is emptied in every case.
ExportReport exportenv(app::AppContext& context, const std::string& dirList,
                       const std::filesystem::path& packageFile);

}  // namespace vantrel::console
