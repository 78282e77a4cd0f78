/*
 * Checks a copied environment package against the live answer database, and deletes the
 * environment folders. CheckPackageCopy unpacks only the answer database entry into a scratch
 * folder. It reads Tresults from both databases through AnswerRows and compares them row by row.
 * The scratch folder is cleared before the check, on every failure path and afterwards.
 */
#include "console/environment_transfer.h"

#include <system_error>
#include <vector>

#include "db/exam_files.h"
#include "db/query.h"
#include "services/archive.h"
#include "services/path_lookup.h"
#include "services/service_error.h"

namespace vantrel::console {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::vector<db::Value>>;

// Every column of each row is read as a variant in FieldNames order, with rows ordered by fiid, so
// two databases compare equal only with the same rows in the same order.
Rows AnswerRows(const std::shared_ptr<db::Connection>& connection) {
    db::Query query(connection);
    query.Open("select * from Tresults order by fiid");
    const std::vector<std::string> names = query.FieldNames();
    Rows rows;
    for (query.First(); !query.Eof(); query.Next()) {
        std::vector<db::Value>& row = rows.emplace_back();
        for (const std::string& name : names) {
            row.push_back(query.FieldByName(name).AsVariant());
        }
    }
    return rows;
}

}  // namespace

void CheckPackageCopy(const fs::path& copy, const std::shared_ptr<db::Connection>& live,
                      const std::string& password, const fs::path& workFolder) {
    std::error_code ignored;
    // Leftovers from an earlier check are removed first, so a stale database cannot be picked up
    // as this package's.
    fs::remove_all(workFolder, ignored);
    try {
        fs::create_directories(workFolder);
        UnzipMatching(copy, workFolder, std::string(db::ExamInfName) + "/" + db::PaperDbName);
        // The lookup ignores case, so an entry stored with differently-cased names is still found.
        const fs::path database = FindIgnoringCase(workFolder / db::ExamInfName, db::PaperDbName);
        if (!fs::is_regular_file(database, ignored)) {
            throw ServiceError("the package holds no answer database: " + copy.string());
        }
        Rows copied;
        {
            auto connection = db::Connection::Open(database, password);
            copied = AnswerRows(connection);
        }
        if (copied != AnswerRows(live)) {
            throw ServiceError("the answers in the package differ from the workstation's: " + copy.string());
        }
    } catch (const ServiceError&) {
        fs::remove_all(workFolder, ignored);
        throw;
    } catch (const std::exception& error) {
        fs::remove_all(workFolder, ignored);
        throw ServiceError(std::string(error.what()));
    }
    fs::remove_all(workFolder, ignored);
}

void DeleteEnvironment(const app::ExamSession& session) {
    std::error_code ignored;
    // Empty paths are skipped, and a folder that is already gone is no error.
    for (const std::string& folder : {session.StudentDir, session.ExamInfDir}) {
        if (!folder.empty()) {
            fs::remove_all(folder, ignored);
        }
    }
}

}  // namespace vantrel::console
