#include "paper/paper_file_list.h"

#include "db/query.h"
#include "paper/paper_bank.h"
#include "paper/paper_password.h"

namespace vantrel::app {

void LookUpPaperFileList(ExamSession& session) {
    // A query with a connection of its own, closed again when the lookup is done.
    auto connection = db::Connection::Open(ControlDbPath(session), session.EnvZ);
    db::Query query(connection);
    query.Open("select paperpwd,filelist from TpaperpwdNo");
    for (query.First(); !query.Eof(); query.Next()) {
        if (PaperPasswordMatches(query.FieldByName("paperpwd").AsString(), session.EncryptFlag,
                                 session.PaperPwd)) {
            session.PaperFileList = query.FieldByName("filelist").AsString();
            break;
        }
    }
    query.Close();
    connection->Close();
}

}  // namespace vantrel::app
