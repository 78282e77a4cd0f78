#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/value.h"

namespace vantrel::db {

class Query;

// One field of the current row, read by name without regard to case. It is a view of the row: use it
// before the cursor moves or the row is posted.
class Field {
  public:
    bool IsNull() const;
    std::string AsString() const;    // Null gives ""
    std::int32_t AsInteger() const;  // Null gives 0; text is converted, non-numbers raise DbError
    double AsDateTime() const;       // Null gives 0
    bool AsBoolean() const;          // non-zero / "1" / "true"
    const Value& AsVariant() const;
    // Writes the blob (or text) bytes to file, replacing it.
    void SaveToFile(const std::filesystem::path& file) const;

  private:
    friend class Query;
    explicit Field(const Value* value) : value_(value) {}
    Field(const Value* value, std::string_view name) : value_(value), name_(name) {}
    const Value* value_;
    std::string_view name_;  // for error messages
};

// A client-side result set over one statement, like a static cursor: rows are read when it opens, and
// walked, filtered, sorted, located, edited and posted in memory; a post writes the row at once.
// Rows of a statement over one table (select ... from T ...) can be edited; a post of an edited row
// updates it by its row id, a post of an inserted row inserts it.
class Query {
  public:
    explicit Query(std::shared_ptr<Connection> connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void Open(std::string_view sql, const Params& params = {});
    // Whole table by name, optionally with a client-side sort such as "fiid ASC".
    void OpenTable(std::string_view table, std::string_view sort = {});
    void Close();
    bool Active() const;

    // Walking over the visible rows (after filter and sort). Next past the last row sets Eof and leaves the
    // last row current. Moving, filtering, sorting or refreshing posts a pending edit or insert first.
    void First();
    void Next();
    bool Eof() const;
    int RecordCount() const;

    Field FieldByName(std::string_view name) const;  // unknown names raise DbError
    bool HasField(std::string_view name) const;
    std::vector<std::string> FieldNames() const;

    // Moves to the first visible row whose field equals value; false (position unchanged) if none.
    bool Locate(std::string_view field, const Value& value);

    // Equality conditions joined with "and": Field=123, Field='text' (or empty to clear).
    void SetFilter(std::string_view filter);
    // "field ASC" / "field DESC", several joined with ","; empty to clear.
    void SetSort(std::string_view sort);

    // Edit of a result without rows inserts a row.
    void Edit();
    void Insert();
    void SetField(std::string_view name, const Value& value);
    // Writes the edited or inserted row to the database (durable on return).
    void Post();
    void Cancel();
    // Re-reads the current row from the database.
    void Refresh();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::db
