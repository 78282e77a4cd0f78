#include "session/session_database.h"

#include <algorithm>

#include "session/exam_time_bounds.h"

namespace vantrel::app {

void SessionDatabase::Configure(std::filesystem::path file, std::string password) {
    file_ = std::move(file);
    password_ = std::move(password);
}

// The new connection replaces the old one only once it is open: a failed reopen leaves the previous
// connection in use rather than none.
void SessionDatabase::Open() {
    // The examinee's answers: one disk sync per stored answer (write-ahead log).
    std::shared_ptr<db::Connection> connection =
        db::Connection::Open(file_, password_, db::Journal::WriteAheadLog);
    auto query = std::make_unique<db::Query>(connection);
    Close();
    adocon_ = std::move(connection);
    ADOQy1_ = std::move(query);
    for (SessionDatabaseView* view : std::vector<SessionDatabaseView*>(views_)) {
        view->ConnectionOpened(adocon_);
    }
}

void SessionDatabase::Reopen() {
    Open();
    ADOQy1_->Open("select * from Texamconf");
}

void SessionDatabase::Attach(SessionDatabaseView* view) {
    if (std::find(views_.begin(), views_.end(), view) == views_.end()) {
        views_.push_back(view);
    }
}

void SessionDatabase::Detach(SessionDatabaseView* view) {
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void SessionDatabase::Close() {
    if (adocon_) {
        for (SessionDatabaseView* view : std::vector<SessionDatabaseView*>(views_)) {
            view->ConnectionClosing();
        }
    }
    ADOQy1_.reset();
    if (adocon_) {
        adocon_->Close();
        adocon_.reset();
    }
}

void LoadSessionRow(ExamSession& session, SessionDatabase& database) {
    {
        db::Query count(database.adocon());
        count.Open("select count(*) as ss from Tresults where Done_s='1'");
        if (!count.Eof()) {
            session.AnsweredCount = count.FieldByName("ss").AsInteger();
            session.RemainingCount =
                session.RequiredCount + session.OptionalMustCount - session.AnsweredCount;
        }
    }
    db::Query& row = database.ADOQy1();
    row.Open("select * from Texamconf");
    if (row.Eof()) {
        return;
    }
    session.ExamineeId = row.FieldByName("examineeid").AsString();
    session.ExamineeName = row.FieldByName("username").AsString();
    // The stored times are read within what the clocks hold: a larger number would wrap around.
    session.ExamUseTime = HeldRemainingSeconds(row.FieldByName("examusetime").AsInteger());
    session.TypingUseTime = HeldRemainingSeconds(row.FieldByName("dzusetime").AsInteger());
    session.PaperPwd = row.FieldByName("paperpwd").AsString();
    session.AbsentFlag = row.FieldByName("abcentflag").AsString();
    session.ExamNo = row.FieldByName("Exam_no").AsInteger();
    session.SessionName = row.FieldByName("cc_name").AsString();
    session.ExamRoom = row.FieldByName("examroom").AsString();
}

void getstudb(ExamSession& session, SessionDatabase& database) {
    try {
        database.Open();
    } catch (...) {
        // The previous connection stays in use: its session row is opened again for the next write.
        if (database.IsOpen()) {
            try {
                database.ADOQy1().Open("select * from Texamconf");
            } catch (const std::exception&) {
                // the caller reports the first failure
            }
        }
        throw;
    }
    LoadSessionRow(session, database);
}

}  // namespace vantrel::app
