#pragma once

#include <optional>
#include <string>

#include "session/exam_session.h"
#include "session/session_database.h"

namespace vantrel::login {

// A new examinee on this workstation: the previous examinee's answers and file-time ledger go.
void DiscardPreviousExaminee(app::SessionDatabase& database);

// The paper a paper password opens.
struct PaperChoice {
    std::string SessionName;
    int ExamNo = 0;
    std::string PaperFileList;
};

// Finds the paper whose password matches the typed one in the paper bank (unpacked and connected first
// when it is not): the first TpaperpwdNo row wins. Nothing when no row matches. The session's paper fields
// are left as they are: the login sets them once the session row holds them. Raises when the paper bank
// cannot be unpacked or read.
std::optional<PaperChoice> FindPaperByPassword(app::ExamSession& session, const std::string& typedPassword);

// What the examinee typed into the login window.
struct LoginEntry {
    std::string ticket;
    std::string name;
    std::string paperPassword;
};

// The first line of the message that refuses a login because the paper's exam length is not a number of
// minutes from one to a day.
inline constexpr const char* ExamLengthRefusedText = "试卷的考试时间无效，无法登录！请监考处理。";

// Records the login in the session row and reloads the session from it: the identity, the remaining time
// (the full exam length unless the invigilator granted a resumption), the paper. A new examinee
// (LoginState "0") also gets the end time and note of the row reset. The session changes only once the
// row is written. Raises when the row cannot be written, the exam length of the configuration is not a
// whole number of minutes from one to a day (ExamLengthRefusedText leads the message) or the database cannot
// be reopened (the previous connection stays then).
void WriteLoginRecord(app::ExamSession& session, app::SessionDatabase& database, const LoginEntry& entry,
                      const PaperChoice& paper);

}  // namespace vantrel::login
