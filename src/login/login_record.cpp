#include "login/login_record.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "app/paper_bank.h"
#include "app/paper_password.h"
#include "db/query.h"
#include "services/string_utils.h"
#include "session/session_row_writes.h"

namespace vantrel::login {

namespace {

std::int32_t ExamMinutes(const std::string& text) {
    const std::string trimmed = TrimLowChars(text);
    std::int32_t minutes = 0;
    const char* end = trimmed.data() + trimmed.size();
    auto [ptr, ec] = std::from_chars(trimmed.data(), end, minutes);
    if (trimmed.empty() || ec != std::errc() || ptr != end) {
        throw std::runtime_error(
            "the exam length \"examtime\" of the exam configuration is not a whole number: \"" + text + "\"");
    }
    return minutes;
}

}  // namespace

void DiscardPreviousExaminee(app::SessionDatabase& database) {
    auto connection = database.adocon();
    connection->Execute("delete from Tresults");
    connection->Execute("delete from Tfiletime");
}

bool SelectPaperByPassword(app::ExamSession& session, const std::string& typedPassword) {
    if (!std::filesystem::exists(app::ControlDbPath(session))) {
        app::ex_paper(session);
        app::setconpaper(session);
    } else if (!session.PaperBank) {
        app::setconpaper(session);
    }
    db::Query papers(session.PaperBank->Get());
    papers.Open("select * from TpaperpwdNo");
    for (papers.First(); !papers.Eof(); papers.Next()) {
        if (app::PaperPasswordMatches(papers.FieldByName("paperpwd").AsString(), session.EncryptFlag,
                                      typedPassword)) {
            session.SessionName = papers.FieldByName("paperccname").AsString();
            session.ExamNo = papers.FieldByName("Exam_no").AsInteger();
            session.PaperFileList = TrimLowChars(papers.FieldByName("filelist").AsString());
            return true;
        }
    }
    return false;
}

void WriteLoginRecord(app::ExamSession& session, app::SessionDatabase& database, const LoginEntry& entry) {
    // A configuration whose exam length is not a number must not leave a half-written row behind.
    const std::int32_t minutes = ExamMinutes(session.ExamTime);
    session.ExamineeId = entry.ticket;
    session.ExamineeName = entry.name;
    if (!session.ResumeGranted) {
        session.ExamUseTime = minutes * 60;
    }
    db::Query& row = database.ADOQy1();
    app::WriteSessionRow(row, [&](db::Query& r) {
        r.SetField("examineeid", entry.ticket);
        r.SetField("username", entry.name);
        r.SetField("paperpwd", entry.paperPassword);
        if (session.LoginState == "0") {
            r.SetField("endtime", db::Null{});
            r.SetField("note", std::string("?"));
        }
        r.SetField("abcentflag", std::string("1"));
        r.SetField("paperpname", session.ExamName);
        r.SetField("examtime", std::int64_t{minutes});
        r.SetField("examusetime", std::int64_t{session.ExamUseTime});
        r.SetField("Exam_no", std::int64_t{session.ExamNo});
        r.SetField("cc_name", session.SessionName);
    });
    row.Close();
    app::getstudb(session, database);
}

}  // namespace vantrel::login
