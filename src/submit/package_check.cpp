/*
 * Proves a submission package by unpacking it into a scratch folder. It checks, in order, that the
 * archive opens and unpacks, that it holds a sound answer database whose Tresults rows equal the
 * live ones, and that it holds enough of the examinee's files. The first failing check leaves the
 * result at "W".
 */
#include "submit/package_check.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <vector>

#include "db/connection.h"
#include "db/exam_files.h"
#include "db/query.h"
#include "paper/paper_bank.h"
#include "services/archive.h"
#include "services/file_services.h"
#include "submit/file_steps.h"

namespace vantrel::submit {

namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::string>;

// Every Tresults row as one text (Null told apart from an empty text), sorted.
Rows AnswerRows(const std::shared_ptr<db::Connection>& connection) {
    db::Query query(connection);
    query.Open("select fiid, Q_no, Fitype, Done_s, Q_flag, stu_ans from Tresults");
    const std::vector<std::string> names = query.FieldNames();
    Rows rows;
    for (query.First(); !query.Eof(); query.Next()) {
        std::string row;
        for (const std::string& name : names) {
            const db::Field field = query.FieldByName(name);
            // A marker for Null and a separator after each field keep Null apart from an empty
            // text and keep field boundaries in the joined row.
            row += field.IsNull() ? std::string("\x01") : field.AsString();
            row += '\x1f';
        }
        rows.push_back(std::move(row));
    }
    // Sorting makes row order irrelevant; the two databases then compare as multisets, so
    // duplicated rows must match in number.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::shared_ptr<db::Connection> LiveDatabase(app::AppContext& context) {
    if (context.sessionDb.IsOpen()) {
        return context.sessionDb.adocon();
    }
    // When the session database is closed, its file is opened directly with the same key.
    return db::Connection::Open(context.sessionDb.File(), context.session.EnvZ);
}

// The packed answer database holds exactly the answers the live one holds.
bool SameAnswers(app::AppContext& context, const fs::path& packed) {
    try {
        return AnswerRows(db::Connection::Open(packed, context.session.EnvZ)) ==
               AnswerRows(LiveDatabase(context));
    } catch (const std::exception&) {
        // Any failure to open or read either database counts as different answers.
        return false;
    }
}

std::int32_t CountFiles(const fs::path& folder) {
    // The counter is shared state that the tree count adds to, so it is reset before each count.
    FileCounter = 0;
    return CountFilesTree(folder.string(), "*.*", -1);
}

}  // namespace

bool EnoughFilesPacked(long long packed, long long live) {
    // Computed in doubles so the fraction is not truncated: live 15 gives 13.5, so 13 packed fails
    // and 14 passes; live 0 passes any count.
    return !(0.9 * static_cast<double>(live) > static_cast<double>(packed));
}

void checkResultZipF(app::AppContext& context, const fs::path& package, const fs::path& scratch,
                     std::string& result) {
    // Set first so that every early return below leaves "W".
    result = "W";
    std::error_code ignored;
    fs::create_directories(scratch, ignored);
    if (!CanOpenArchive(package)) {
        return;
    }
    EmptyFolder(scratch);
    try {
        UnzipAll(package, scratch);
    } catch (const std::exception&) {
        return;
    }
    const fs::path database = scratch / db::ExamInfName / db::PaperDbName;
    if (!fs::is_regular_file(database, ignored) || !app::checkDBnormal(database, context.session.EnvZ) ||
        !SameAnswers(context, database)) {
        return;
    }
    const fs::path packedStudent = scratch / db::StudentFolderName;
    if (fs::is_directory(packedStudent, ignored)) {
        const std::int32_t packed = CountFiles(packedStudent);
        const std::int32_t live = CountFiles(context.session.StudentDir);
        result = EnoughFilesPacked(packed, live) ? "OK" : "W";
        return;
    }
    // Without an examinee folder in the package, the result depends only on whether the exam
    // requires that folder.
    result = context.session.ExamDirMustExist ? "W" : "OK";
}

}  // namespace vantrel::submit
