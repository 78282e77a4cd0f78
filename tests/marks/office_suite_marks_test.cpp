// Documents as an office suite writes them get the ticket mark, and the suite still opens them afterwards
// and reads the mark from their properties. LibreOffice (headless) makes the documents and reads them
// back; without it installed the test is skipped.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "marks/file_comments.h"
#include "platform/document_properties.h"
#include "support/office_documents.h"
#include "support/package_tools.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

const std::string Ticket = "2026010109";

// Runs the suite headless with a profile of the test's own, so that parallel runs and a user's running
// suite do not meet; converts every file to format into outFolder.
void Convert(const fs::path& profile, const std::string& format, const std::vector<fs::path>& files,
             const fs::path& outFolder) {
    std::string command = "soffice -env:UserInstallation=file://" + profile.string() +
                          " --headless --norestore --convert-to " + format + " --outdir " +
                          Quoted(outFolder.string());
    for (const fs::path& file : files) {
        command += " " + Quoted(file.string());
    }
    int exitCode = -1;
    CommandOutput(command + " 2>&1", &exitCode);
    ASSERT_EQ(exitCode, 0) << command;
}

// The text of the first element named tag in a flat OpenDocument file (the suite writes the blanks of
// metadata as they are; only the body turns runs of blanks into <text:s/>), empty when there is none.
std::string ElementText(const std::string& xml, const std::string& tag) {
    std::smatch found;
    if (!std::regex_search(xml, found, std::regex("<" + tag + ">([^<]*)</" + tag + ">"))) {
        return {};
    }
    return found[1].str();
}

TEST(OfficeSuiteMarks, DocumentsOfTheSuiteCarryTheMarkAndStillOpen) {
    if (!HasProgram("soffice")) {
        GTEST_SKIP() << "LibreOffice is not installed";
    }
    TempDir dir;
    const fs::path made = dir / "made";
    const fs::path back = dir / "back";
    fs::create_directories(made);
    fs::create_directories(back);
    WriteFile(dir / "text.txt", "Exam material line one\n");
    WriteFile(dir / "table.csv", "Price,Count\n12,7\n");
    struct Kind {
        const char* format;
        const char* source;
        const char* flatFormat;  // what the suite reads it back into
        const char* content;     // what the document holds, found again in the flat file
        // Whether the suite reads Comments made of blanks only: its spreadsheet import of Office Open XML
        // drops such core properties (the mark is still in the file and read by GetFinfo).
        bool suiteReadsTheMark;
    };
    const Kind kinds[] = {
        {"doc", "text.txt", "fodt", "Exam material line one", true},
        {"docx", "text.txt", "fodt", "Exam material line one", true},
        {"odt", "text.txt", "fodt", "Exam material line one", true},
        {"xls", "table.csv", "fods", "Price", true},
        {"xlsx", "table.csv", "fods", "Price", false},
        {"ods", "table.csv", "fods", "Price", true},
    };
    for (const Kind& kind : kinds) {
        const fs::path out = dir / ("convert-" + std::string(kind.format));
        fs::create_directories(out);
        Convert(dir / "profile", kind.format, {dir / kind.source}, out);
        const fs::path source(kind.source);
        fs::rename(out / source.filename().replace_extension(kind.format),
                   made / (std::string(kind.format) + "." + kind.format));
    }

    platform::OfficeDocumentProperties properties;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.format);
        const fs::path file = made / (std::string(kind.format) + "." + kind.format);
        marks::SetFinfo(properties, file, Ticket);
        EXPECT_EQ(marks::GetFinfo(properties, file), Ticket);
    }

    for (const char* flat : {"fodt", "fods"}) {
        std::vector<fs::path> files;
        for (const Kind& kind : kinds) {
            if (std::string(kind.flatFormat) == flat) {
                files.push_back(made / (std::string(kind.format) + "." + kind.format));
            }
        }
        Convert(dir / "profile", flat, files, back);
    }
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.format);
        const fs::path file = back / (std::string(kind.format) + "." + kind.flatFormat);
        ASSERT_TRUE(fs::exists(file)) << "the suite did not open the marked document";
        const std::string xml = ReadFile(file);
        EXPECT_NE(xml.find(kind.content), std::string::npos) << "the document lost its content";
        // Keywords are not compared: the suite splits them into a list at blanks.
        if (kind.suiteReadsTheMark) {
            EXPECT_EQ(marks::NonvisibleToStr(ElementText(xml, "dc:description")), Ticket);
        }
    }
}

// Packages another program wrote (see WriteForeignPackages) still open in the suite with their content
// after they got the mark, also those whose package relationships, content types or manifest had to name
// a new summary part.
TEST(OfficeSuiteMarks, PackagesOfOtherWritersStillOpenWithTheirContent) {
    if (!HasProgram("soffice")) {
        GTEST_SKIP() << "LibreOffice is not installed";
    }
    TempDir dir;
    const fs::path back = dir / "back";
    fs::create_directories(back);
    const std::vector<std::string> names = WriteForeignPackages(dir.path());
    platform::OfficeDocumentProperties properties;
    std::vector<fs::path> texts;
    std::vector<fs::path> sheets;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(RunsToTheEndInAChild([&] { marks::SetFinfo(properties, dir / name, Ticket); }));
        EXPECT_EQ(marks::GetFinfo(properties, dir / name), Ticket);
        const bool sheet = fs::path(name).extension() == ".xlsx" || fs::path(name).extension() == ".ods";
        (sheet ? sheets : texts).push_back(dir / name);
    }
    Convert(dir / "profile", "txt:Text", texts, back);
    Convert(dir / "profile", "csv", sheets, back);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const bool sheet = fs::path(name).extension() == ".xlsx" || fs::path(name).extension() == ".ods";
        const fs::path file = back / fs::path(name).replace_extension(sheet ? ".csv" : ".txt");
        ASSERT_TRUE(fs::exists(file)) << "the suite did not open the marked document";
        EXPECT_NE(ReadFile(file).find(ForeignContent(name)), std::string::npos)
            << "the document lost its content";
    }
}

}  // namespace
}  // namespace vantrel::test
