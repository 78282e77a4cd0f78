#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "session/exam_session.h"

namespace vantrel::app {

// A window's own view on the answer database (the answer window's Table1). The database tells it before
// the connection closes, so that it lets go, and after a new one opened, so that it reopens on that one:
// nothing is ever read or written through a closed or replaced connection.
class SessionDatabaseView {
  public:
    virtual void ConnectionClosing() = 0;
    virtual void ConnectionOpened(const std::shared_ptr<db::Connection>& adocon) = 0;

  protected:
    ~SessionDatabaseView() = default;
};

// The main bar's connection to the answer database (adocon) and the query that holds the session row
// open (ADOQy1) from start-up to the end.
class SessionDatabase {
  public:
    void Configure(std::filesystem::path file, std::string password);
    // Opens adocon (replacing an open one); raises db::DbError when the file is missing or the password
    // wrong, and keeps the connection that was open.
    void Open();
    void Close();
    // Opens adocon again after a Close() and the session row in ADOQy1, without reloading the session.
    void Reopen();
    bool IsOpen() const { return adocon_ != nullptr; }

    std::shared_ptr<db::Connection> adocon() const { return adocon_; }
    db::Query& ADOQy1() { return *ADOQy1_; }
    const std::filesystem::path& File() const { return file_; }

    // Views are told of every Close() and Open() until they detach.
    void Attach(SessionDatabaseView* view);
    void Detach(SessionDatabaseView* view);

  private:
    std::filesystem::path file_;
    std::string password_;
    std::shared_ptr<db::Connection> adocon_;
    std::unique_ptr<db::Query> ADOQy1_;
    std::vector<SessionDatabaseView*> views_;
};

// Counts the answered rows and opens the session row in ADOQy1; reads the examinee's fields into the
// session when there is a row. Used by start-up (which also reads the mark list) and getstudb.
void LoadSessionRow(ExamSession& session, SessionDatabase& database);

// Re-opens the answer database and reloads the session from the session row.
void getstudb(ExamSession& session, SessionDatabase& database);

}  // namespace vantrel::app
