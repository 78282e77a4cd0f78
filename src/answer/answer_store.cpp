/*
 * Reads and writes one question's row in the answer window's Tresults view. Each call first
 * locates the row by Q_no, then edits it through EditRow, and returns list marks built from the
 * row as it is read back after the post.
 */
#include "answer/answer_store.h"

#include <cstdint>
#include <exception>

#include "answer/question_captions.h"
#include "db/db_error.h"

namespace vantrel::answer {

namespace {

// Done_s and Q_flag hold these texts, and any other value reads as false.
const std::string Yes = "1";
const std::string No = "0";

void LocateQuestion(db::Query& table, int qno) {
    // Without this check the edit would land on whichever row happens to be current.
    if (!table.Locate("Q_no", std::int64_t{qno})) {
        throw db::DbError("Tresults: the paper holds no row for question " + std::to_string(qno));
    }
}

AnswerRow CurrentRow(const db::Query& table) {
    AnswerRow row;
    row.answered = table.FieldByName("Done_s").AsString() == Yes;
    row.flagged = table.FieldByName("Q_flag").AsString() == Yes;
    // A Null stu_ans leaves answer as nothing, which is distinct from a stored empty text.
    if (!table.FieldByName("stu_ans").IsNull()) {
        row.answer = table.FieldByName("stu_ans").AsString();
    }
    return row;
}

// Edits the current row with write and posts it; a failed post is cancelled so that the view does not
// keep a half-made edit that every later move would try to post again.
template <typename Write>
AnswerRow EditRow(db::Query& table, Write write) {
    table.Edit();
    try {
        write();
        table.Post();
    } catch (const std::exception&) {
        table.Cancel();
        throw;
    }
    // The row is read back after the post, so the returned marks show what the database holds
    // rather than what was meant to be written.
    return CurrentRow(table);
}

}  // namespace

AnswerRow ReadAnswerRow(db::Query& table, int qno) {
    LocateQuestion(table, qno);
    return CurrentRow(table);
}

std::string StoreAnswer(db::Query& table, int qno, const std::optional<std::string>& answer) {
    LocateQuestion(table, qno);
    const AnswerRow row = EditRow(table, [&] {
        // Done_s and stu_ans change in one post, so a row is never left answered without its text
        // or the other way round.
        table.SetField("Done_s", answer ? Yes : No);
        table.SetField("stu_ans", answer ? db::Value{*answer} : db::Value{db::Null{}});
    });
    return AnswerMarks(row.answered, row.flagged);
}

std::string StoreTextAnswer(db::Query& table, int qno, const std::string& text) {
    LocateQuestion(table, qno);
    const AnswerRow row = EditRow(table, [&] {
        table.SetField("Done_s", Yes);
        table.SetField("stu_ans", text);
    });
    return AnswerMarks(row.answered, row.flagged);
}

std::string StoreDoubtFlag(db::Query& table, int qno, bool flagged) {
    LocateQuestion(table, qno);
    const AnswerRow row = EditRow(table, [&] { table.SetField("Q_flag", flagged ? Yes : No); });
    return AnswerMarks(row.answered, row.flagged);
}

}  // namespace vantrel::answer
