#include "login/enrolment.h"

#include "db/db_error.h"
#include "db/query.h"
#include "paper/paper_bank.h"
#include "services/path_lookup.h"

namespace vantrel::login {

std::filesystem::path EnrolmentDbPath(const app::ExamSession& session) {
    return FindIgnoringCase(session.PaperStoreDir, EnrolmentDbName);
}

std::string checkbaoming(const app::ExamSession& session, const std::string& ticket) {
    // The enrolment list has a fixed password, unlike the paper bank and the answer database.
    auto connection = db::Connection::Open(EnrolmentDbPath(session), app::FixedDbPassword);
    std::int32_t enrolled = 0;
    {
        db::Query count(connection);
        count.Open("select count(*) as ssum from Texaminees");
        enrolled = count.FieldByName("ssum").AsInteger();
    }
    std::string name;
    try {
        db::Query lookup(connection);
        lookup.Open("select * from Texaminees where zkz=?", {ticket});
        if (!lookup.Eof()) {
            name = lookup.FieldByName("name").AsString();
        }
    } catch (const db::DbError&) {
        // A lookup that cannot run finds nobody.
        name.clear();
    }
    connection->Close();
    return enrolled == 0 ? std::string(NoEnrolmentList) : name;
}

}  // namespace vantrel::login
