/*
 * Lists and hands out the material files of the current paper. ListMaterials and ImportMaterials
 * both open the paper bank with OpenPaperBank and release it with clear_paper. ListMaterials turns
 * each Texamfiles row into MaterialRow values: one per entry for an archive (ftype "1"), otherwise
 * one for the file itself. ImportMaterials passes each chosen row to HandOut, which writes the
 * file into the examinee folder, applies marks and records its write time. A failure on one file
 * is collected instead of raised.
 */
#include "console/material_import.h"

#include <filesystem>
#include <system_error>

#include "db/db_error.h"
#include "db/query.h"
#include "marks/file_comments.h"
#include "marks/file_time_ledger.h"
#include "marks/image_marks.h"
#include "marks/material_file.h"
#include "paper/paper_bank.h"
#include "services/archive.h"
#include "services/string_utils.h"

namespace vantrel::console {

namespace fs = std::filesystem;

namespace {

bool IsFolderEntry(const std::string& name) {
    // A name ending in '/' or '\\' is a folder entry.
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// The operation questions of the paper, "1,2,3" (empty when there are none). The numbers are formatted here:
// an answer database may come from another workstation, and its texts never reach a statement as they are.
std::string OperationQuestionList(app::AppContext& context) {
    db::Query questions(context.sessionDb.adocon());
    // Rows with Fitype 2 are the operation questions.
    questions.Open("select Q_no from Tresults where Fitype=2");
    std::string list;
    for (questions.First(); !questions.Eof(); questions.Next()) {
        std::int32_t number = 0;
        try {
            number = questions.FieldByName("Q_no").AsInteger();
        } catch (const db::DbError&) {
            continue;  // not a question number: it names no material
        }
        // Numbers are joined with commas: questions 3, 5 and 7 give "3,5,7".
        list += (list.empty() ? "" : ",") + std::to_string(number);
    }
    return list;
}

// The statement that picks the paper's material rows. Only numbers the program formats itself reach the
// statement text.
std::string MaterialRowsStatement(const app::ExamSession& session, const std::string& questionList) {
    // HdMethod "0" or "1" selects materials by exam number; any other value selects by the
    // question list.
    if (session.HdMethod == "1" || session.HdMethod == "0") {
        return "select * from Texamfiles where Exam_no=" + std::to_string(session.ExamNo);
    }
    if (!questionList.empty()) {
        return "select * from Texamfiles where Q_no in (" + questionList + ")";
    }
    // This condition is never true, so the statement still runs and yields no rows when the paper
    // has no operation questions.
    return "select * from Texamfiles where 1<>1";
}

void HandOut(app::AppContext& context, const MaterialRow& row) {
    app::ExamSession& s = context.session;
    // A row without an archive is extracted by ex_files using its fileId; otherwise only its own
    // entry is unpacked from the archive.
    if (row.archivePath.empty()) {
        app::ex_files(s, row.fileId, false);
    } else {
        UnzipMatching(row.archivePath, s.StudentDir, row.entryName);
    }
    // Marked as at assembly: when a list names this very file.
    const std::string asStored = row.entryName + "|";
    // Marks go only on a file that MaskFileList names; a non-empty result from addMask means
    // marking failed, and the first reason is raised.
    if (marks::ListNamesFile(s.MaskFileList, s.StudentDir, row.entryName)) {
        const auto unmarked = marks::addMask(s, asStored, s.StudentDir);
        if (!unmarked.empty()) {
            throw std::runtime_error("cannot mark the file: " + unmarked.front().reason);
        }
    }
    // Document properties are written only for PaperType "1" and only for files that PaperFileList
    // names.
    if (s.PaperType == "1" && marks::ListNamesFile(s.PaperFileList, s.StudentDir, row.entryName)) {
        marks::addfileComments(context.documentProperties, s, asStored, s.StudentDir);
    }
    // Recorded last, so the ledger holds the write time after any marking.
    marks::RecordHandedOutAgain(context.sessionDb.adocon(), row.entryName, s.StudentDir);
}

}  // namespace

std::vector<MaterialRow> ListMaterials(app::AppContext& context) {
    app::ExamSession& s = context.session;
    const std::string questionList = OperationQuestionList(context);
    // The question list is read from the session database before the paper bank is opened.
    app::OpenPaperBank(s);
    std::vector<MaterialRow> rows;
    {
        db::Query materials(s.PaperBank->Get());
        materials.Open(MaterialRowsStatement(s, questionList));
        for (materials.First(); !materials.Eof(); materials.Next()) {
            const std::string name = materials.FieldByName("fname").AsString();
            const std::string fileId = TrimLowChars(materials.FieldByName("fiid").AsString());
            if (materials.FieldByName("ftype").AsString() != "1") {
                // A plain file gets one row numbered rows.size()+1 and an empty archivePath.
                rows.push_back({std::to_string(rows.size() + 1), name, fileId, {}});
                continue;
            }
            // The archive is extracted into WorkDir first, so ListArchiveEntries can read it
            // there.
            app::ex_files(s, fileId, false);
            std::vector<ArchiveEntryRow> entries;
            const fs::path archive = fs::path(s.WorkDir) / name;
            ListArchiveEntries(entries, archive, fileId);
            const std::size_t before = rows.size();
            for (const ArchiveEntryRow& entry : entries) {
                // Running number: the entry's caption plus the rows before it; with two earlier
                // rows, caption "3" gives "5".
                rows.push_back({std::to_string(std::stoul(entry.caption) + before), entry.entryName, fileId,
                                archive.string()});
            }
        }
    }
    // Reached only when listing succeeds; an exception above leaves the paper bank open.
    app::clear_paper(s);
    return rows;
}

std::vector<ImportFailure> ImportMaterials(app::AppContext& context, const std::vector<MaterialRow>& chosen) {
    app::ExamSession& s = context.session;
    std::vector<ImportFailure> failures;
    try {
        std::error_code error;
        // The error is ignored; a folder that could not be made shows up as failures of single
        // files.
        fs::create_directories(s.StudentDir, error);
        app::OpenPaperBank(s);
        for (const MaterialRow& row : chosen) {
            // Folder entries are skipped silently and are not reported as failures.
            if (IsFolderEntry(row.entryName)) {
                continue;
            }
            try {
                HandOut(context, row);
            } catch (const std::exception& cause) {
                failures.push_back({row.entryName, cause.what()});
            }
        }
    } catch (...) {
        app::clear_paper(s);
        throw;
    }
    app::clear_paper(s);
    return failures;
}

std::string ImportFailureText(const app::ExamSession& session, const ImportFailure& failure) {
    // The message names the full target path and the cause of the failure.
    return "“ " + session.StudentDir + "/" + failure.entryName +
           " ” 文件导入失败！\r\n请先创建该文件所在的文件夹！\r\n" + failure.cause;
}

}  // namespace vantrel::console
