/*
 * Implements a client-side cursor. Open runs the statement once through Fetch, which keeps every
 * row in memory, with its row id when the statement is a plain select over one table. Rebuild then
 * derives the visible index list from the resolved filter and sort. Navigation, Locate and
 * FieldByName work only on that list, and a Field points into the current row or, while editing,
 * into the edit buffer. Edit and Insert prepare buffer and changed, and SetField writes into them.
 * Post turns the changed columns into an UPDATE by row id or an INSERT, then re-reads the row so
 * that memory matches the table.
 */
#include "db/query.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include "db/ascii_case.h"
#include "db/db_error.h"
#include "db/filter_expression.h"
#include "db/single_table_select.h"
#include "db/sort_spec.h"
#include "db/sqlite_statement.h"
#include "db/value_compare.h"

namespace vantrel::db {

namespace {

// A Field over this value reads as Null when there is no current row. It has static storage so the
// pointer handed out outlives the call.
const Value kNullValue{Null{}};

// In Browse, fields read from the row. In Edit and Insert, fields read from and are written to
// buffer.
enum class EditState { Browse, Edit, Insert };

struct Row {
    std::optional<std::int64_t> rowid;  // present when the row can be written back
    std::vector<Value> values;
};

struct ResolvedCondition {
    // An index into columns, resolved once so that filtering does not compare names for each row.
    std::size_t column;
    Value value;
};

struct ResolvedSortKey {
    std::size_t column;
    bool descending;
};

}  // namespace

// The cursor's state. Rows are kept in the order the statement returned them; "visible" holds the indexes of
// the rows that pass the filter, in sort order, and the position is an index into it. Like the cursors the
// callers were written for, moving past the last row sets Eof but keeps the last row current, and an edit
// or insert that is pending when the cursor moves (or filters, sorts, refreshes) is posted first, so that
// nothing typed is dropped on the way.
struct Query::Impl {
    std::shared_ptr<Connection> connection;
    bool active = false;
    std::string sql;
    Params params;
    std::optional<SingleTableSelect> shape;  // set when rows can be edited
    std::vector<std::string> columns;
    std::vector<Row> rows;
    std::vector<std::size_t> visible;
    // An index into visible, not into rows, and meaningful only while visible is non-empty.
    std::size_t position = 0;
    bool eof = true;
    std::vector<ResolvedCondition> filter;
    std::string filterSource;
    std::vector<ResolvedSortKey> sort;
    std::string sortSource;
    EditState state = EditState::Browse;
    // Holds one value per column during Edit or Insert. The matching entries of changed mark which
    // columns SetField touched, and only those are written by a post.
    std::vector<Value> buffer;
    std::vector<bool> changed;

    const std::filesystem::path& File() const { return connection->File(); }

    void CheckActive() const {
        if (!active) {
            throw DbError("the query is not open (" + File().string() + ")");
        }
    }

    std::optional<std::size_t> FindColumn(std::string_view name) const {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (EqualsIgnoringCase(columns[i], name)) {
                return i;
            }
        }
        return std::nullopt;
    }

    std::size_t Column(std::string_view name) const {
        CheckActive();
        if (const auto index = FindColumn(name)) {
            return *index;
        }
        throw DbError("no field \"" + std::string(name) + "\" in the result of \"" + sql + "\" on " +
                      File().string());
    }

    // Gives null when no row passes the filter. Otherwise the moves below keep position below
    // visible.size(), so the index is in range.
    Row* CurrentRow() { return visible.empty() ? nullptr : &rows[visible[position]]; }

    // Runs the statement and reads every row. A statement over one table is run with the row id as its
    // first column; if the engine refuses that (a view, a table without row ids), it is run as written and
    // its rows are read-only. Nothing changes when it fails.
    void Fetch() {
        sqlite3* handle = connection->Handle();
        std::optional<SingleTableSelect> detected = DetectSingleTableSelect(sql);
        std::optional<Statement> statement;
        if (detected) {
            try {
                // withRowid may fail to prepare, for instance on a view. The DbError is swallowed
                // and detected is cleared, which also makes the result read-only.
                statement.emplace(handle, detected->withRowid, File());
            } catch (const DbError&) {
                detected.reset();
            }
        }
        if (!statement) {
            statement.emplace(handle, sql, File());
        }
        // Tail is the text after the first statement. Anything there other than separators means
        // more than one statement was given.
        for (char c : statement->Tail()) {
            if (c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                throw DbError("only one statement can be opened at a time: \"" + sql + "\"");
            }
        }
        statement->Bind(params);
        // With the row id prepended, result column 0 is skipped for both names and values so they
        // line up. For example, "SELECT a, b FROM t" runs with three columns and keeps a and b.
        const int first = detected ? 1 : 0;
        const int count = statement->ColumnCount();
        std::vector<std::string> names;
        for (int i = first; i < count; ++i) {
            names.push_back(statement->ColumnName(i));
        }
        std::vector<Row> read;
        while (statement->Step()) {
            Row row;
            if (detected) {
                const Value rowid = statement->Column(0);
                // If column 0 is not an integer, rowid stays empty, and a post that changes that
                // row raises DbError.
                if (const auto* id = std::get_if<std::int64_t>(&rowid)) {
                    row.rowid = *id;
                }
            }
            row.values.reserve(names.size());
            for (int i = first; i < count; ++i) {
                row.values.push_back(statement->Column(i));
            }
            read.push_back(std::move(row));
        }
        // Members are replaced only after every row has been read, so an exception while preparing
        // or stepping leaves the previous result intact.
        columns = std::move(names);
        rows = std::move(read);
        shape = std::move(detected);
    }

    // Filter and sort texts resolved against the current columns.
    void ResolveFilterAndSort(std::string_view filterText, std::string_view sortText) {
        std::vector<ResolvedCondition> conditions;
        for (FilterCondition& condition : ParseFilter(filterText)) {
            const auto column = FindColumn(condition.field);
            if (!column) {
                throw DbError("filter \"" + std::string(filterText) + "\" names an unknown field \"" +
                              condition.field + "\"");
            }
            // Columns are resolved to indexes against the current columns. The texts therefore
            // have to be resolved again after a Fetch, as Refresh does.
            conditions.push_back({*column, std::move(condition.value)});
        }
        std::vector<ResolvedSortKey> keys;
        for (const SortKey& key : ParseSort(sortText)) {
            const auto column = FindColumn(key.field);
            if (!column) {
                throw DbError("sort \"" + std::string(sortText) + "\" names an unknown field \"" + key.field +
                              "\"");
            }
            keys.push_back({*column, key.descending});
        }
        // Assigned only after both texts parse and resolve. A bad filter or sort raises DbError
        // and leaves the previous ones in force.
        filter = std::move(conditions);
        filterSource = std::string(filterText);
        sort = std::move(keys);
        sortSource = std::string(sortText);
    }

    bool PassesFilter(const Row& row) const {
        return std::all_of(filter.begin(), filter.end(), [&](const ResolvedCondition& condition) {
            // Every condition must hold, so an empty filter passes every row.
            return ValuesEqual(row.values[condition.column], condition.value);
        });
    }

    // Recomputes the visible rows and moves to the first of them.
    void Rebuild() {
        visible.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (PassesFilter(rows[i])) {
                visible.push_back(i);
            }
        }
        if (!sort.empty()) {
            // stable_sort keeps fetch order among rows equal on all keys. For example, when
            // sorting by a DESC, rows with the same a stay in the order they were read.
            std::stable_sort(visible.begin(), visible.end(), [&](std::size_t a, std::size_t b) {
                for (const ResolvedSortKey& key : sort) {
                    const int order = CompareValues(rows[a].values[key.column], rows[b].values[key.column]);
                    if (order != 0) {
                        // With values 3 and 5, order is negative. An ascending key therefore puts
                        // 3 first, and a descending key puts 5 first.
                        return key.descending ? order > 0 : order < 0;
                    }
                }
                return false;
            });
        }
        position = 0;
        eof = visible.empty();
    }

    void CheckEditable() const {
        if (!shape) {
            throw DbError("the result of \"" + sql +
                          "\" cannot be edited: only rows of a plain select over one " +
                          "table can be written back");
        }
    }

    void StartInsert() {
        // An inserted row starts as all Null with nothing changed, so posting it without any
        // SetField inserts DEFAULT VALUES.
        buffer.assign(columns.size(), Value{Null{}});
        changed.assign(columns.size(), false);
        state = EditState::Insert;
    }

    // Re-reads one row by row id with the select list as written, so the values align with
    // columns. Gives nothing when no row has that id. Needs shape to be set.
    std::optional<std::vector<Value>> ReadRow(std::int64_t rowid) const {
        Statement statement(
            connection->Handle(),
            "SELECT " + shape->columns + " FROM " + QuoteIdentifier(shape->table) + " WHERE _rowid_=?",
            File());
        statement.Bind({rowid});
        if (!statement.Step()) {
            return std::nullopt;
        }
        std::vector<Value> values;
        values.reserve(columns.size());
        for (int i = 0; i < statement.ColumnCount(); ++i) {
            values.push_back(statement.Column(i));
        }
        return values;
    }

    void PostEdit() {
        Row* row = CurrentRow();
        std::string update = "UPDATE " + QuoteIdentifier(shape->table) + " SET ";
        Params values;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (changed[i]) {
                update += (values.empty() ? "" : ", ") + QuoteIdentifier(columns[i]) + "=?";
                values.push_back(buffer[i]);
            }
        }
        if (!values.empty()) {
            // This check comes after the changes are collected, so posting an edit that changed
            // nothing succeeds even for a row without a row id.
            if (row == nullptr || !row->rowid) {
                throw DbError("cannot post: the row of " + shape->table + " has no row id");
            }
            // The row id is bound last to match the trailing WHERE placeholder.
            values.emplace_back(std::in_place_type<std::int64_t>, *row->rowid);
            connection->Execute(update + " WHERE _rowid_=?", values);
            // A change count other than 1 means the UPDATE found no row with that row id.
            if (sqlite3_changes(connection->Handle()) != 1) {
                throw DbError("cannot post: the row of " + shape->table + " no longer exists in " +
                              File().string());
            }
            // Keep what the database holds (column types may have converted the values written).
            row->values = ReadRow(*row->rowid).value_or(buffer);
        }
        state = EditState::Browse;
    }

    void PostInsert() {
        std::string names;
        std::string marks;
        Params values;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (changed[i]) {
                names += (values.empty() ? "" : ", ") + QuoteIdentifier(columns[i]);
                marks += values.empty() ? "?" : ", ?";
                values.push_back(buffer[i]);
            }
        }
        const std::string table = QuoteIdentifier(shape->table);
        if (values.empty()) {
            connection->Execute("INSERT INTO " + table + " DEFAULT VALUES");
        } else {
            connection->Execute("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", values);
        }
        Row row;
        // The row id of the row just inserted on this connection. It is used to re-read the row so
        // that defaults and converted values show.
        row.rowid = sqlite3_last_insert_rowid(connection->Handle());
        row.values = ReadRow(*row.rowid).value_or(buffer);
        // The new row stays visible and current, at the end, whatever the filter and sort say.
        rows.push_back(std::move(row));
        visible.push_back(rows.size() - 1);
        position = visible.size() - 1;
        eof = false;
        state = EditState::Browse;
    }

    void Post() {
        // In Browse nothing is written. If PostEdit or PostInsert throws, the state and buffer are
        // kept, so the values can be corrected and posted again.
        if (state == EditState::Edit) {
            PostEdit();
        } else if (state == EditState::Insert) {
            PostInsert();
        }
        buffer.clear();
        changed.clear();
    }

    void Cancel() {
        state = EditState::Browse;
        buffer.clear();
        changed.clear();
    }
};

Query::Query(std::shared_ptr<Connection> connection) : impl_(std::make_unique<Impl>()) {
    if (!connection) {
        throw DbError("a query needs a connection");
    }
    impl_->connection = std::move(connection);
}

Query::~Query() = default;

void Query::Open(std::string_view sql, const Params& params) {
    Close();
    impl_->sql = std::string(sql);
    impl_->params = params;
    impl_->Fetch();
    impl_->active = true;
    impl_->Rebuild();
}

void Query::OpenTable(std::string_view table, std::string_view sort) {
    Open("SELECT * FROM " + QuoteIdentifier(table));
    if (!sort.empty()) {
        SetSort(sort);
    }
}

void Query::Close() {
    Impl& q = *impl_;
    // Drops a pending edit or insert without writing it, unlike the moves, which post first.
    q.Cancel();
    q.active = false;
    q.shape.reset();
    q.columns.clear();
    q.rows.clear();
    q.visible.clear();
    q.filter.clear();
    q.filterSource.clear();
    q.sort.clear();
    q.sortSource.clear();
    q.position = 0;
    q.eof = true;
}

bool Query::Active() const {
    return impl_->active;
}

void Query::First() {
    impl_->CheckActive();
    impl_->Post();
    impl_->position = 0;
    impl_->eof = impl_->visible.empty();
}

void Query::Next() {
    impl_->CheckActive();
    impl_->Post();
    // At the last row, Next sets eof but leaves position, so the last row stays current. With
    // three visible rows, Next from position 2 sets eof and position stays 2.
    if (impl_->position + 1 < impl_->visible.size()) {
        ++impl_->position;
    } else {
        impl_->eof = true;
    }
}

bool Query::Eof() const {
    return !impl_->active || impl_->eof;
}

int Query::RecordCount() const {
    return impl_->active ? static_cast<int>(impl_->visible.size()) : 0;
}

Field Query::FieldByName(std::string_view name) const {
    Impl& q = *impl_;
    const std::size_t column = q.Column(name);
    const std::string_view fieldName = q.columns[column];
    // While editing, the Field points into buffer, so it shows values given to SetField before
    // they are posted.
    if (q.state != EditState::Browse) {
        return Field(&q.buffer[column], fieldName);
    }
    const Row* row = q.CurrentRow();
    return Field(row != nullptr ? &row->values[column] : &kNullValue, fieldName);
}

bool Query::HasField(std::string_view name) const {
    return impl_->FindColumn(name).has_value();
}

std::vector<std::string> Query::FieldNames() const {
    return impl_->columns;
}

bool Query::Locate(std::string_view field, const Value& value) {
    Impl& q = *impl_;
    // Column also checks that the query is open. It runs before Post, so an unknown field raises
    // before a pending edit is written.
    const std::size_t column = q.Column(field);
    q.Post();
    for (std::size_t i = 0; i < q.visible.size(); ++i) {
        if (ValuesEqual(q.rows[q.visible[i]].values[column], value)) {
            q.position = i;
            q.eof = false;
            return true;
        }
    }
    return false;
}

void Query::SetFilter(std::string_view filter) {
    Impl& q = *impl_;
    q.CheckActive();
    q.Post();
    // The new filter is resolved together with the current sort text, so setting one keeps the
    // other.
    q.ResolveFilterAndSort(filter, q.sortSource);
    q.Rebuild();
}

void Query::SetSort(std::string_view sort) {
    Impl& q = *impl_;
    q.CheckActive();
    q.Post();
    q.ResolveFilterAndSort(q.filterSource, sort);
    q.Rebuild();
}

void Query::Edit() {
    Impl& q = *impl_;
    q.CheckActive();
    // A second Edit during an edit or insert keeps the pending buffer untouched.
    if (q.state != EditState::Browse) {
        return;
    }
    q.CheckEditable();
    const Row* row = q.CurrentRow();
    if (row == nullptr) {
        q.StartInsert();
        return;
    }
    // The buffer starts as a copy of the row, so columns that are not set read back their stored
    // values during the edit.
    q.buffer = row->values;
    q.changed.assign(q.columns.size(), false);
    q.state = EditState::Edit;
}

void Query::Insert() {
    Impl& q = *impl_;
    q.CheckActive();
    // CheckEditable runs before Post, so on a read-only result a pending change is not written by
    // this call.
    q.CheckEditable();
    q.Post();
    q.StartInsert();
}

void Query::SetField(std::string_view name, const Value& value) {
    Impl& q = *impl_;
    const std::size_t column = q.Column(name);
    // The name is resolved first, so an unknown field raises DbError before the state is checked.
    if (q.state == EditState::Browse) {
        throw DbError("cannot set field \"" + std::string(name) + "\": the row is not being edited");
    }
    q.buffer[column] = value;
    q.changed[column] = true;
}

void Query::Post() {
    impl_->CheckActive();
    impl_->Post();
}

void Query::Cancel() {
    // Needs no open query; on a closed one it only clears the edit state.
    impl_->Cancel();
}

void Query::Refresh() {
    Impl& q = *impl_;
    q.CheckActive();
    q.Post();
    Row* row = q.CurrentRow();
    // A row with a row id is refreshed alone. Other rows, and the filter and sort, are left as
    // they are.
    if (row != nullptr && row->rowid) {
        auto values = q.ReadRow(*row->rowid);
        if (!values) {
            throw DbError("the current row of " + q.shape->table + " no longer exists in " +
                          q.File().string());
        }
        row->values = std::move(*values);
        return;
    }
    // Without a current row to re-read (no rows, or a read-only result), run the statement again, so that
    // rows added meanwhile show up; the position stays where it was as far as the rows allow.
    const std::size_t position = q.position;
    const bool eof = q.eof;
    q.Fetch();
    // Fetch may change the columns, so the saved texts are resolved again. They are passed as
    // copies because ResolveFilterAndSort assigns to those very members.
    q.ResolveFilterAndSort(std::string(q.filterSource), std::string(q.sortSource));
    q.Rebuild();
    if (!q.visible.empty()) {
        // Position is clamped to the new last row, so a saved position of 7 with 5 visible rows
        // becomes 4. Eof stays set only if the old position is at or past the new end.
        q.position = std::min(position, q.visible.size() - 1);
        q.eof = eof && position >= q.visible.size() - 1;
    }
}

}  // namespace vantrel::db
