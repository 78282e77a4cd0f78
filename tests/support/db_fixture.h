#pragma once

// Header-only on purpose: the shared test-support library is linked after vantrel_db, so code of it that
// called into vantrel_db could be left with unresolved symbols; inline helpers are compiled into each test.

#include <filesystem>
#include <memory>
#include <string_view>

#include "db/connection.h"
#include "db/exam_schema.h"

namespace vantrel::test {

// The fixed database password of the exam files; any text works as a key in tests.
inline constexpr std::string_view kDbPassword = "ktrvbmwq";

// A new keyed database at file with the tables of schema, all empty.
inline std::shared_ptr<db::Connection> CreateDb(const std::filesystem::path& file, std::string_view schema,
                                                std::string_view password = kDbPassword) {
    auto connection = db::Connection::Create(file, password);
    connection->ExecuteScript(schema);
    return connection;
}

// A new keyed answer database (Texamconf, Tresults, Tfiletime), all tables empty.
inline std::shared_ptr<db::Connection> CreateAnswerDb(const std::filesystem::path& file,
                                                      std::string_view password = kDbPassword) {
    return CreateDb(file, db::PaperDbSchema(), password);
}

// Adds the Tresults rows of a paper of count questions: fiid 1..count, Q_no 1000 + fiid, Fitype 0,
// not answered, in one transaction.
inline void AddPaperRows(db::Connection& connection, int count) {
    connection.BeginTransaction();
    for (int fiid = 1; fiid <= count; ++fiid) {
        connection.Execute(
            "INSERT INTO Tresults (fiid, Q_no, Fitype, Done_s, Q_flag, stu_ans) VALUES (?, ?, 0, '0', '0', "
            "NULL)",
            {std::int64_t{fiid}, std::int64_t{1000 + fiid}});
    }
    connection.Commit();
}

}  // namespace vantrel::test
