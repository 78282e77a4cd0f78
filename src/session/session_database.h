#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/connection.h"
#include "db/query.h"
#include "session/exam_session.h"

namespace vantrel::app {

// The main bar's connection to the answer database (adocon) and the query that holds the session row
// open (ADOQy1) from start-up to the end.
class SessionDatabase {
  public:
    void Configure(std::filesystem::path file, std::string password);
    // Opens adocon (replacing an open one); raises db::DbError when the file is missing or the password
    // wrong, and keeps the connection that was open.
    void Open();
    void Close();
    bool IsOpen() const { return adocon_ != nullptr; }

    std::shared_ptr<db::Connection> adocon() const { return adocon_; }
    db::Query& ADOQy1() { return *ADOQy1_; }
    const std::filesystem::path& File() const { return file_; }

  private:
    std::filesystem::path file_;
    std::string password_;
    std::shared_ptr<db::Connection> adocon_;
    std::unique_ptr<db::Query> ADOQy1_;
};

// Counts the answered rows and opens the session row in ADOQy1; reads the examinee's fields into the
// session when there is a row. Used by start-up (which also reads the mark list) and getstudb.
void LoadSessionRow(ExamSession& session, SessionDatabase& database);

// Re-opens the answer database and reloads the session from the session row.
void getstudb(ExamSession& session, SessionDatabase& database);

}  // namespace vantrel::app
