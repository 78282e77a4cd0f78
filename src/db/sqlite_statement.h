#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "db/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vantrel::db {

// Builds the text of a DbError for a failed call on db: what was being done, the statement (if any),
// the file and the engine's own message.
std::string DescribeFailure(sqlite3* db, std::string_view action, std::string_view sql,
                            const std::filesystem::path& file);

// An identifier as it may stand in generated SQL: in double quotes, inner quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// One prepared statement, finalized on destruction. Every failure raises DbError naming the statement
// and the file.
class Statement {
  public:
    // Prepares the first statement of sql; Tail() is the text after it.
    Statement(sqlite3* db, std::string_view sql, const std::filesystem::path& file);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds params to the "?" placeholders in order; their number must match.
    void Bind(const Params& params);
    // Advances to the next row: true when a row is there, false when the statement is done.
    bool Step();

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    Value Column(int column) const;
    std::string_view Tail() const { return tail_; }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
    std::string_view tail_;
    const std::filesystem::path& file_;
};

}  // namespace vantrel::db
