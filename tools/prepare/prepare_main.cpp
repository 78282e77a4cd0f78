// vantrel-prepare: writes an exam drive for a room from a paper source, or the built-in demo exam.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "prepare/demo_paper.h"
#include "prepare/enrolment_csv.h"
#include "prepare/exam_drive_builder.h"
#include "prepare/paper_source_parser.h"

namespace {

using namespace vantrel::prepare;

// Usage goes to standard error; each call site follows it with exit code 2, which sets a usage
// mistake apart from a failed build (exit code 1).
void Usage() {
    std::cerr
        << "usage:\n"
           "  vantrel-prepare build SOURCE.yaml DRIVE [--path-ini FILE] [--drive-letter C:] [--examinees "
           "LIST.csv]\n"
           "  vantrel-prepare demo DRIVE [--path-ini FILE] [--drive-letter C:] [--examinees LIST.csv]\n"
           "\n"
           "Writes DRIVE/vtqsource/vtrlqpaper.ZIP and DRIVE/vtqsource/VTEXAMINFODB.MDB, and the program\n"
           "folder's path.ini when --path-ini is given. --examinees takes the enrolment list from a\n"
           "spreadsheet export (ticket number, name; UTF-8 or GBK; a header row is allowed) instead of the\n"
           "paper source's list.\n";
}

void PrintSummary(const PaperSource& source, const PreparedDrive& drive) {
    std::cout << "Exam \"" << source.exam.name << "\", " << source.exam.examMinutes << " minutes\n";
    std::cout << "  paper package: " << drive.paperPackage.string() << "\n";
    std::cout << "  enrolment list: " << drive.infoDb.string() << "\n";
    if (drive.pathIni) {
        std::cout << "  path.ini: " << drive.pathIni->string() << "\n";
    }
    std::cout << "Papers (password, slot):\n";
    for (const Paper& paper : source.papers) {
        std::cout << "  " << paper.number << ": " << paper.password << "  " << paper.slot << "\n";
    }
    std::cout << "Examinees (ticket, name):\n";
    for (const Examinee& e : source.examinees) {
        std::cout << "  " << e.ticket << "  " << e.name << "\n";
    }
    std::cout << "Invigilator password: " << source.exam.invigilatorPassword << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        Usage();
        return 2;
    }
    std::string command = argv[1];
    // build takes SOURCE and DRIVE after the command, so it needs at least 4 arguments. demo takes
    // only DRIVE, so it needs 3. Either way DRIVE is the last positional argument, argv[positional
    // - 1], and options start at argv[positional].
    int positional = command == "build" ? 4 : 3;
    if ((command != "build" && command != "demo") || argc < positional) {
        Usage();
        return 2;
    }
    DriveOptions options;
    std::optional<std::filesystem::path> enrolmentList;
    options.drive = argv[positional - 1];
    // An option given last with no value fails its `i + 1 < argc` test and is reported as unknown.
    // For example, "build s.yaml D --path-ini" stops here with exit code 2.
    for (int i = positional; i < argc; ++i) {
        if (std::strcmp(argv[i], "--path-ini") == 0 && i + 1 < argc) {
            options.pathIni = std::filesystem::path(argv[++i]);
        } else if (std::strcmp(argv[i], "--examinees") == 0 && i + 1 < argc) {
            enrolmentList = std::filesystem::path(argv[++i]);
        } else if (std::strcmp(argv[i], "--drive-letter") == 0 && i + 1 < argc) {
            options.driveLetter = argv[++i];
        } else {
            std::cerr << "vantrel-prepare: unknown option " << argv[i] << "\n";
            Usage();
            return 2;
        }
    }
    try {
        // For demo, argv[2] is the drive, so no file is read. Parse and build failures arrive as
        // exceptions and end with exit code 1.
        PaperSource source = command == "build" ? ParsePaperSourceFile(argv[2]) : DemoPaperSource();
        if (enrolmentList) {
            // The spreadsheet list replaces the source's examinees before the drive is built. The
            // printed summary therefore lists the spreadsheet's examinees.
            source.examinees = ReadEnrolmentCsv(*enrolmentList);
        }
        PreparedDrive drive = BuildExamDrive(source, options);
        PrintSummary(source, drive);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vantrel-prepare: " << e.what() << "\n";
        return 1;
    }
}
