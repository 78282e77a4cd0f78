#pragma once

#include <optional>
#include <string>

#include "db/query.h"

namespace vantrel::answer {

// What a question's Tresults row holds of the examinee's work.
struct AnswerRow {
    bool answered = false;              // Done_s "1"
    bool flagged = false;               // Q_flag "1"
    std::optional<std::string> answer;  // stu_ans; nothing while it is Null
};

// The stores of the answer window. Each works on the window's live view of Tresults, moves it to the
// question's row first and writes the row at once (durable on return). A question missing from the view
// raises db::DbError naming it, so that nothing is written into another question's row; a failed write
// leaves the view as it was.

AnswerRow ReadAnswerRow(db::Query& table, int qno);

// Stores a choice or fill-in answer: answered with its text, or unanswered (Done_s "0", stu_ans Null)
// for nothing. Returns the question's list marks after the store.
std::string StoreAnswer(db::Query& table, int qno, const std::optional<std::string>& answer);

// Stores a text answer (short answer, typing test): answered from the first change on, also when the text
// is empty. Returns the marks.
std::string StoreTextAnswer(db::Query& table, int qno, const std::string& text);

// Stores the doubt flag (Q_flag "1" or "0"). Returns the marks.
std::string StoreDoubtFlag(db::Query& table, int qno, bool flagged);

}  // namespace vantrel::answer
