#pragma once

#include <string>

#include "session/exam_session.h"
#include "session/session_database.h"

namespace vantrel::login {

// A new examinee on this workstation: the previous examinee's answers and file-time ledger go.
void DiscardPreviousExaminee(app::SessionDatabase& database);

// Finds the paper whose password matches the typed one in the paper bank (unpacked first when it is not
// there): the first TpaperpwdNo row wins and gives SessionName, ExamNo and PaperFileList. False, with the
// session unchanged, when no row matches. Raises when the paper bank cannot be unpacked or read.
bool SelectPaperByPassword(app::ExamSession& session, const std::string& typedPassword);

// What the examinee typed into the login window.
struct LoginEntry {
    std::string ticket;
    std::string name;
    std::string paperPassword;
};

// Records the login in the session row and reloads the session from it: the identity, the remaining time
// (the full exam length unless the invigilator granted a resumption), the paper. A new examinee
// (LoginState "0") also gets the end time and note of the row reset. Raises when the row cannot be
// written or the exam length of the configuration is not a whole number.
void WriteLoginRecord(app::ExamSession& session, app::SessionDatabase& database, const LoginEntry& entry);

}  // namespace vantrel::login
