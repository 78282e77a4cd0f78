#pragma once

#include <string_view>

namespace vantrel::db {

// The tables of the three exam databases, as scripts of CREATE TABLE statements. The preparation tool
// builds the files from them and the tests build their fixtures from them, so both agree on every name.
// No table uses INTEGER PRIMARY KEY for its numbering columns: fiid, Q_no and the like are the client's own
// numbers, and the row id that edits address rows by stays separate from them.

// The answer database "vtexampaperdb": session row, answers, file-time ledger.
std::string_view PaperDbSchema();
// The paper bank "VTEXAMCTRLDB": paper passwords, questions, material files, random-draw plan.
std::string_view ControlDbSchema();
// The enrolment list "VTEXAMINFODB.MDB".
std::string_view InfoDbSchema();

}  // namespace vantrel::db
