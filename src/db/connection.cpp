#include "db/connection.h"

#include <sqlite3.h>

#include <string>
#include <system_error>

#include "db/db_error.h"
#include "db/sqlite_statement.h"
#include "services/file_io.h"

namespace vantrel::db {

namespace {

// How long a statement waits for a lock held by another connection before it fails.
constexpr int kBusyTimeoutMs = 5000;

// True when text holds nothing but blanks and statement separators.
bool IsBlankTail(std::string_view text) {
    for (char c : text) {
        if (c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

// Closes a handle that never became a Connection.
struct HandleGuard {
    sqlite3* handle = nullptr;
    ~HandleGuard() { sqlite3_close_v2(handle); }
    sqlite3* Release() {
        sqlite3* released = handle;
        handle = nullptr;
        return released;
    }
};

void ApplyKey(sqlite3* handle, std::string_view password, const std::filesystem::path& file) {
    // An empty password means a file without a key.
    if (password.empty()) {
        return;
    }
    if (sqlite3_key(handle, password.data(), static_cast<int>(password.size())) != SQLITE_OK) {
        throw DbError(DescribeFailure(handle, "cannot apply the password", {}, file));
    }
}

// A wrong key is only noticed when the first page is read: read the schema now, so that a wrong password
// fails here with a clear message instead of showing up later as a database without tables.
void VerifyKey(sqlite3* handle, const std::filesystem::path& file) {
    const int rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_NOTADB) {
        throw DbError("wrong password or not an exam database: " + file.string());
    }
    if (rc != SQLITE_OK) {
        throw DbError(DescribeFailure(handle, "cannot read", {}, file));
    }
}

std::string SingleTextResult(sqlite3* handle, std::string_view sql, const std::filesystem::path& file) {
    Statement statement(handle, sql, file);
    if (!statement.Step()) {
        return {};
    }
    const Value value = statement.Column(0);
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr ? *text : std::string();
}

// Every committed change must be in the one database file, on disk, when the commit returns:
// - a rollback journal that is deleted at commit (no write-ahead log beside the file, which a copy of the
//   folder could miss and without which the copy would lack the latest answers);
// - EXTRA synchronous: the file is synced at every commit and, beyond FULL, the folder is synced after
//   the journal is deleted, so that a power cut right after a commit cannot bring the journal back and
//   roll the committed answer back on the next open.
void ConfigureDurability(sqlite3* handle, const std::filesystem::path& file) {
    const std::string mode = SingleTextResult(handle, "PRAGMA journal_mode=DELETE", file);
    if (mode != "delete") {
        throw DbError("cannot switch " + file.string() + " to a rollback journal (journal mode is \"" + mode +
                      "\")");
    }
    if (sqlite3_exec(handle, "PRAGMA synchronous=EXTRA", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw DbError(DescribeFailure(handle, "cannot set synchronous writes", {}, file));
    }
}

}  // namespace

Connection::Connection(std::filesystem::path file, sqlite3* handle)
    : file_(std::move(file)), handle_(handle) {}

Connection::~Connection() {
    sqlite3_close_v2(handle_);
}

std::shared_ptr<Connection> Connection::Open(const std::filesystem::path& file, std::string_view password) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        throw DbError("database file not found: " + file.string());
    }
    // An empty file would open with any password as a database without tables.
    if (std::filesystem::file_size(file, error) == 0 && !error) {
        throw DbError("not an exam database (the file is empty): " + file.string());
    }
    HandleGuard guard;
    // Read-write without create: a missing file must never turn into a new empty database.
    if (sqlite3_open_v2(file.c_str(), &guard.handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        throw DbError(DescribeFailure(guard.handle, "cannot open", {}, file));
    }
    sqlite3_busy_timeout(guard.handle, kBusyTimeoutMs);
    ApplyKey(guard.handle, password, file);
    VerifyKey(guard.handle, file);
    ConfigureDurability(guard.handle, file);
    return std::shared_ptr<Connection>(new Connection(file, guard.Release()));
}

std::shared_ptr<Connection> Connection::Create(const std::filesystem::path& file, std::string_view password) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        throw DbError("cannot create a database, the file already exists: " + file.string());
    }
    HandleGuard guard;
    if (sqlite3_open_v2(file.c_str(), &guard.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        throw DbError(DescribeFailure(guard.handle, "cannot create", {}, file));
    }
    sqlite3_busy_timeout(guard.handle, kBusyTimeoutMs);
    ApplyKey(guard.handle, password, file);
    ConfigureDurability(guard.handle, file);
    // Write the first page now, so that the file is keyed from the start and never an empty file.
    if (sqlite3_exec(guard.handle, "PRAGMA user_version=0", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw DbError(DescribeFailure(guard.handle, "cannot initialise", {}, file));
    }
    return std::shared_ptr<Connection>(new Connection(file, guard.Release()));
}

void Connection::Execute(std::string_view sql, const Params& params) {
    Statement statement(Handle(), sql, file_);
    if (!IsBlankTail(statement.Tail())) {
        throw DbError("only one statement can be run at a time: \"" + std::string(sql) + "\"");
    }
    statement.Bind(params);
    while (statement.Step()) {
    }
}

void Connection::ExecuteScript(std::string_view sql) {
    const std::string script(sql);
    char* message = nullptr;
    if (sqlite3_exec(Handle(), script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = "cannot run a script on " + file_.string() + ": " +
                           (message != nullptr ? message : sqlite3_errmsg(handle_));
        sqlite3_free(message);
        throw DbError(text);
    }
}

void Connection::SnapshotTo(const std::filesystem::path& destination) {
    // The client is the only writer and runs on one thread: nothing commits between the checkpoint and
    // the copy. A checkpoint that could not move every page (another reader holds the log) refuses.
    {
        Statement checkpoint(Handle(), "PRAGMA wal_checkpoint(TRUNCATE)", file_);
        if (checkpoint.Step()) {
            const Value busy = checkpoint.Column(0);
            const auto* flag = std::get_if<std::int64_t>(&busy);
            if (flag != nullptr && *flag != 0) {
                throw DbError("cannot copy " + file_.string() + ": the database is busy");
            }
        }
    }
    try {
        WriteFileReplacing(destination, ReadWholeFile(file_));
    } catch (const std::exception& error) {
        throw DbError("cannot copy " + file_.string() + " to " + destination.string() + ": " + error.what());
    }
}

void Connection::BeginTransaction() {
    Execute("BEGIN IMMEDIATE");
}

void Connection::Commit() {
    Execute("COMMIT");
}

void Connection::Rollback() {
    Execute("ROLLBACK");
}

void Connection::Close() {
    if (handle_ == nullptr) {
        return;
    }
    if (sqlite3_close(handle_) != SQLITE_OK) {
        throw DbError(DescribeFailure(handle_, "cannot close", {}, file_));
    }
    handle_ = nullptr;
}

sqlite3* Connection::Handle() const {
    if (handle_ == nullptr) {
        throw DbError("the database is closed: " + file_.string());
    }
    return handle_;
}

}  // namespace vantrel::db
