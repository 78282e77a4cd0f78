/*
 * Wraps one SQLite prepared statement so that every failing engine call throws a DbError, whose
 * text DescribeFailure builds from the action, the statement, the file and, when a db is given,
 * the engine's own message. A Statement is prepared in its constructor, filled with Bind, then
 * advanced with Step, and each current row is read through ColumnCount, ColumnName and Column. The
 * destructor finalizes it. QuoteIdentifier is a separate helper for names placed in generated SQL.
 */
#include "db/sqlite_statement.h"

#include <sqlite3.h>

#include <type_traits>
#include <variant>

#include "db/db_error.h"

namespace vantrel::db {

std::string DescribeFailure(sqlite3* db, std::string_view action, std::string_view sql,
                            const std::filesystem::path& file) {
    // For example, action "cannot run", sql "SELECT 1" and file "a.db" give: cannot run "SELECT 1"
    // on a.db: followed by the engine's message.
    std::string text(action);
    if (!sql.empty()) {
        text += " \"";
        text += sql;
        text += "\"";
    }
    text += " on ";
    text += file.string();
    // Callers pass a null db for failures the engine did not report, such as a parameter count
    // mismatch, so no engine message is appended.
    if (db != nullptr) {
        text += ": ";
        text += sqlite3_errmsg(db);
    }
    return text;
}

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        // Doubling each quote keeps it inside the identifier: a"b becomes "a""b".
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

Statement::Statement(sqlite3* db, std::string_view sql, const std::filesystem::path& file)
    : db_(db), sql_(sql), file_(file) {
    const char* tail = nullptr;
    // Preparing from the owned copy sql_ makes tail point into sql_, so Tail() stays valid for the
    // life of this Statement.
    if (sqlite3_prepare_v2(db_, sql_.data(), static_cast<int>(sql_.size()), &stmt_, &tail) != SQLITE_OK) {
        std::string message = DescribeFailure(db_, "cannot prepare", sql_, file_);
        // The message is built before finalizing so that the error text is read before any further
        // call on the statement.
        sqlite3_finalize(stmt_);
        throw DbError(message);
    }
    // Text holding only blanks or comments prepares without error but yields no statement, so this
    // case is raised separately, without an engine message.
    if (stmt_ == nullptr) {
        throw DbError(DescribeFailure(nullptr, "no statement in", sql_, file_));
    }
    tail_ = std::string_view(tail, static_cast<std::size_t>(sql_.data() + sql_.size() - tail));
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::Bind(const Params& params) {
    // The count is checked before anything is bound, so a mismatch leaves every placeholder
    // unbound.
    const int expected = sqlite3_bind_parameter_count(stmt_);
    if (static_cast<std::size_t>(expected) != params.size()) {
        throw DbError(DescribeFailure(nullptr,
                                      "expected " + std::to_string(expected) + " parameters, got " +
                                          std::to_string(params.size()) + ", for",
                                      sql_, file_));
    }
    for (int i = 0; i < expected; ++i) {
        // The engine numbers placeholders from 1, so params[0] goes to index 1.
        const int index = i + 1;
        const int rc = std::visit(
            [&](const auto& value) -> int {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, Null>) {
                    return sqlite3_bind_null(stmt_, index);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    return sqlite3_bind_int64(stmt_, index, value);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(stmt_, index, value);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    // SQLITE_TRANSIENT makes the engine copy the bytes, so params may be destroyed
                    // once Bind returns.
                    return sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                               SQLITE_UTF8);
                } else {
                    // An empty blob is still a blob, not a Null.
                    if (value.bytes.empty()) {
                        return sqlite3_bind_zeroblob(stmt_, index, 0);
                    }
                    return sqlite3_bind_blob64(stmt_, index, value.bytes.data(), value.bytes.size(),
                                               SQLITE_TRANSIENT);
                }
            },
            params[static_cast<std::size_t>(i)]);
        if (rc != SQLITE_OK) {
            throw DbError(
                DescribeFailure(db_, "cannot bind parameter " + std::to_string(index) + " of", sql_, file_));
        }
    }
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    // Any other result code, such as a constraint or busy error, throws.
    if (rc == SQLITE_DONE) {
        return false;
    }
    throw DbError(DescribeFailure(db_, "cannot run", sql_, file_));
}

int Statement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

std::string Statement::ColumnName(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    // A null name yields an empty string instead of building a std::string from a null pointer.
    return name != nullptr ? std::string(name) : std::string();
}

Value Statement::Column(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, column);
        case SQLITE_TEXT: {
            // The text is fetched before its byte count. The count is used instead of a
            // terminator, so embedded zero bytes are kept.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
            const int size = sqlite3_column_bytes(stmt_, column);
            return std::string(text, static_cast<std::size_t>(size));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
            const int size = sqlite3_column_bytes(stmt_, column);
            // A zero-length blob comes back as a null pointer, which becomes an empty Blob rather
            // than Null.
            return Blob{bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(size))
                                         : std::string()};
        }
        default:
            // SQLITE_NULL and any other type code map to Null.
            return Null{};
    }
}

}  // namespace vantrel::db
