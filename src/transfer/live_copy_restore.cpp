/*
 * Checks a live copy of one examinee's environment before it is installed. UnpackEnvironment first
 * unpacks and validates the package, then an optional newer answer database is copied over the
 * unpacked one. HoldsTicket then requires the descriptor's user_number and the database's
 * examineeid both to equal ticket. Any exception or mismatch removes the scratch folder and yields
 * Invalid.
 */
#include "transfer/live_copy_restore.h"

#include <system_error>

#include "db/connection.h"
#include "db/exam_files.h"
#include "db/query.h"
#include "paper/paper_bank.h"
#include "services/ini_file.h"
#include "services/path_lookup.h"
#include "transfer/check_file.h"
#include "transfer/environment_export.h"

namespace vantrel::console {
namespace {

namespace fs = std::filesystem;

std::string TicketOfDatabase(const fs::path& database, const std::string& password) {
    db::Query row(db::Connection::Open(database, password));
    row.Open("select examineeid from Texamconf");
    // Only the first row is read; a table with no rows gives an empty id.
    return row.Eof() ? std::string() : row.FieldByName("examineeid").AsString();
}

bool HoldsTicket(const app::ExamSession& session, const fs::path& infFolder, const std::string& ticket) {
    const fs::path database = infFolder / db::PaperDbName;
    // The database is checked first, so a damaged one is refused before the query opens it.
    if (!app::checkDBnormal(database, session.EnvZ)) {
        return false;
    }
    const IniFile descriptor = IniFile::Load(FindIgnoringCase(infFolder, submit::CheckFileName));
    return descriptor.ReadString(submit::CheckFileSection, "user_number", "") == ticket &&
           TicketOfDatabase(database, session.EnvZ) == ticket;
}

}  // namespace

EnvironmentCheck UnpackLiveCopy(const app::ExamSession& session, const fs::path& package,
                                const fs::path& answers, const std::string& ticket) {
    const EnvironmentCheck check = UnpackEnvironment(session, package);
    if (check != EnvironmentCheck::Usable) {
        // Invalid and OtherExam pass through unchanged; UnpackEnvironment has already removed the
        // scratch folder for them.
        return check;
    }
    const fs::path infFolder = ScratchFolder(session) / db::ExamInfName;
    bool usable = false;
    try {
        // The replacement is copied in before checking, so the check covers the database that will
        // actually be installed.
        if (!answers.empty()) {
            fs::copy_file(answers, infFolder / db::PaperDbName, fs::copy_options::overwrite_existing);
        }
        usable = HoldsTicket(session, infFolder, ticket);
    } catch (const std::exception&) {
        usable = false;
    }
    if (!usable) {
        std::error_code ignored;
        fs::remove_all(ScratchFolder(session), ignored);
        return EnvironmentCheck::Invalid;
    }
    return EnvironmentCheck::Usable;
}

}  // namespace vantrel::console
