/*
 * Carries out the database steps of a completed login. It checks the configured exam length,
 * empties the previous examinee's results, finds the paper whose stored password matches the typed
 * one, and writes the examinee and paper into the session row before reloading the session from
 * it. WriteLoginRecord checks the length before touching the row, so a bad configuration raises
 * without writing anything.
 */
#include "login/login_record.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "db/query.h"
#include "paper/paper_bank.h"
#include "paper/paper_password.h"
#include "services/string_utils.h"
#include "session/exam_time_bounds.h"
#include "session/session_row_writes.h"

namespace vantrel::login {

namespace {

// The exam length of the configuration in minutes: a whole number from one minute to a day. Anything else
// would start a clock that hands the exam in at once (or wraps around), so the login is refused.
std::int32_t ExamMinutes(const std::string& text) {
    // Trimmed first, so " 90 " gives 90. "90min" fails the ptr check, and an empty text fails the
    // empty check.
    const std::string trimmed = TrimLowChars(text);
    // Parsed into 64 bits, so "100000" reaches the range check instead of failing to parse. A
    // negative "-5" parses and is refused there.
    std::int64_t minutes = 0;
    const char* end = trimmed.data() + trimmed.size();
    auto [ptr, ec] = std::from_chars(trimmed.data(), end, minutes);
    if (trimmed.empty() || ec != std::errc() || ptr != end) {
        throw std::runtime_error(
            std::string(ExamLengthRefusedText) +
            "\nthe exam length \"examtime\" of the exam configuration is not a whole number: \"" + text +
            "\"");
    }
    if (minutes < 1 || minutes > app::LongestExamMinutes) {
        throw std::runtime_error(std::string(ExamLengthRefusedText) +
                                 "\nthe exam length \"examtime\" of the exam " + "configuration is " +
                                 trimmed + " minutes; it must lie between 1 and " +
                                 std::to_string(app::LongestExamMinutes));
    }
    // The range check keeps the value within 32 bits.
    return static_cast<std::int32_t>(minutes);
}

}  // namespace

void DiscardPreviousExaminee(app::SessionDatabase& database) {
    auto connection = database.adocon();
    // Both tables are emptied whole, without a condition.
    connection->Execute("delete from Tresults");
    connection->Execute("delete from Tfiletime");
}

std::optional<PaperChoice> FindPaperByPassword(app::ExamSession& session, const std::string& typedPassword) {
    app::OpenPaperBank(session);
    db::Query papers(session.PaperBank->Get());
    papers.Open("select * from TpaperpwdNo");
    // Rows are tried in the order the query returns them. The first row whose stored password
    // matches wins; if none matches, the result is nullopt.
    for (papers.First(); !papers.Eof(); papers.Next()) {
        if (app::PaperPasswordMatches(papers.FieldByName("paperpwd").AsString(), session.EncryptFlag,
                                      typedPassword)) {
            return PaperChoice{papers.FieldByName("paperccname").AsString(),
                               static_cast<int>(papers.FieldByName("Exam_no").AsInteger()),
                               TrimLowChars(papers.FieldByName("filelist").AsString())};
        }
    }
    return std::nullopt;
}

void WriteLoginRecord(app::ExamSession& session, app::SessionDatabase& database, const LoginEntry& entry,
                      const PaperChoice& paper) {
    // A configuration whose exam length is not a number must not leave a half-written row behind.
    const std::int32_t minutes = ExamMinutes(session.ExamTime);
    // A resume keeps the seconds already left. Otherwise the full length goes through
    // HeldRemainingSeconds, for example 90 minutes as 5400 seconds.
    const std::int32_t remaining =
        session.ResumeGranted ? session.ExamUseTime : app::HeldRemainingSeconds(std::int64_t{minutes} * 60);
    db::Query& row = database.ADOQy1();
    app::WriteSessionRow(row, [&](db::Query& r) {
        r.SetField("examineeid", entry.ticket);
        r.SetField("username", entry.name);
        r.SetField("paperpwd", entry.paperPassword);
        // Only a new examinee clears the end time and sets the note to "?"; a resume keeps both.
        if (session.LoginState == "0") {
            r.SetField("endtime", db::Null{});
            r.SetField("note", std::string("?"));
        }
        r.SetField("abcentflag", std::string("1"));
        r.SetField("paperpname", session.ExamName);
        r.SetField("examtime", std::int64_t{minutes});
        r.SetField("examusetime", std::int64_t{remaining});
        r.SetField("Exam_no", std::int64_t{paper.ExamNo});
        r.SetField("cc_name", paper.SessionName);
    });
    // The session's copies change only after the row write returns, so a failing write leaves them
    // as they were.
    session.ExamineeId = entry.ticket;
    session.ExamineeName = entry.name;
    session.ExamUseTime = remaining;
    session.SessionName = paper.SessionName;
    session.ExamNo = paper.ExamNo;
    session.PaperFileList = paper.PaperFileList;
    row.Close();
    // The query is closed before getstudb reloads the session from the database.
    app::getstudb(session, database);
}

}  // namespace vantrel::login
