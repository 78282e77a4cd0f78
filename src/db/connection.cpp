#include "db/connection.h"

#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "db/db_error.h"
#include "db/log_space.h"
#include "db/main_file_copy.h"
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

void SetSynchronous(sqlite3* handle, const char* pragma, const std::filesystem::path& file) {
    if (sqlite3_exec(handle, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw DbError(DescribeFailure(handle, "cannot set synchronous writes", {}, file));
    }
}

// Every commit is on disk when it returns, and a power cut at any moment leaves either the state before a
// commit or the state after it.
// - Write-ahead log (the live answer database, one sync per commit): a commit appends its pages to the
//   "-wal" log and syncs the log (FULL); the log is synced before a checkpoint writes its pages into the
//   file, and the file is synced before the log is reused. Recovery on the next open replays the log up
//   to the last complete commit. The log mode is stored in the file, so other connections to it (and a
//   start after a crash) keep it.
// - Rollback journal (every other database, and the files the preparation tool writes): the journal is
//   deleted at commit, so the database is always one file; EXTRA also syncs the folder after the
//   deletion, so that a power cut right after a commit cannot bring the journal back and roll the commit
//   back on the next open.
void ConfigureDurability(sqlite3* handle, const std::filesystem::path& file, Journal journal) {
    const bool inLog = SingleTextResult(handle, "PRAGMA journal_mode", file) == "wal";
    if (journal == Journal::WriteAheadLog && !inLog) {
        const std::string mode = SingleTextResult(handle, "PRAGMA journal_mode=WAL", file);
        if (mode != "wal") {
            throw DbError("cannot switch " + file.string() + " to a write-ahead log (journal mode is \"" +
                          mode + "\")");
        }
    }
    if (journal == Journal::WriteAheadLog || inLog) {
        SetSynchronous(handle, "PRAGMA synchronous=FULL", file);
        return;
    }
    const std::string mode = SingleTextResult(handle, "PRAGMA journal_mode=DELETE", file);
    if (mode != "delete") {
        throw DbError("cannot switch " + file.string() + " to a rollback journal (journal mode is \"" + mode +
                      "\")");
    }
    SetSynchronous(handle, "PRAGMA synchronous=EXTRA", file);
}

// Removes a file and the companions the engine may have left beside it; errors ignored.
void RemoveWithCompanions(const std::filesystem::path& file) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(file.string() + suffix, ignored);
    }
}

// A name beside destination for the copy under construction.
std::filesystem::path StagingName(const std::filesystem::path& destination) {
    return destination.parent_path() /
           ("." + destination.filename().string() + ".snapshot" + std::to_string(::getpid()));
}

}  // namespace

Connection::Connection(std::filesystem::path file, sqlite3* handle, Journal journal)
    : file_(std::move(file)), handle_(handle), journal_(journal) {}

Connection::~Connection() {
    LeaveLogMode();
    sqlite3_close_v2(handle_);
}

std::shared_ptr<Connection> Connection::Open(const std::filesystem::path& file, std::string_view password,
                                             Journal journal) {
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
    ConfigureDurability(guard.handle, file, journal);
    if (journal == Journal::WriteAheadLog) {
        ReserveLogSpace(guard.handle);
    }
    return std::shared_ptr<Connection>(new Connection(file, guard.Release(), journal));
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
    ConfigureDurability(guard.handle, file, Journal::Rollback);
    // Write the first page now, so that the file is keyed from the start and never an empty file.
    if (sqlite3_exec(guard.handle, "PRAGMA user_version=0", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw DbError(DescribeFailure(guard.handle, "cannot initialise", {}, file));
    }
    return std::shared_ptr<Connection>(new Connection(file, guard.Release(), Journal::Rollback));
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
    StageSnapshot(destination).Finish();
}

Connection::StagedSnapshot Connection::StageSnapshot(const std::filesystem::path& destination) {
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
    // The checkpoint emptied the log; it gets its space back for the commits that follow.
    ReserveLogSpace(Handle());
    const std::filesystem::path staging = StagingName(destination);
    // A log left beside an earlier staging copy by a crash would be replayed into this one.
    RemoveWithCompanions(staging);
    StagedSnapshot staged(staging, destination);
    try {
        // The write lock keeps other connections from appending to the log meanwhile, so that no
        // checkpoint changes the file while it is read.
        BeginTransaction();
        try {
            CopyMainFile(handle_, staging);
        } catch (...) {
            sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        Commit();
        // The copied file still says "write-ahead log" in its header (only the engine can rewrite the
        // enciphered header): attach it with this connection's key and switch it to a rollback journal.
        // Unsynced here: the copy is synced as a whole before it takes the destination's name.
        Execute("ATTACH DATABASE ? AS snapshot", {staging.string()});
        std::string mode;
        try {
            sqlite3_exec(handle_, "PRAGMA snapshot.synchronous=OFF", nullptr, nullptr, nullptr);
            mode = SingleTextResult(Handle(), "PRAGMA snapshot.journal_mode=DELETE", file_);
        } catch (...) {
            sqlite3_exec(handle_, "DETACH DATABASE snapshot", nullptr, nullptr, nullptr);
            throw;
        }
        Execute("DETACH DATABASE snapshot");
        if (mode != "delete") {
            throw DbError("the copy kept journal mode \"" + mode + "\"");
        }
    } catch (const std::exception& error) {
        throw DbError("cannot copy " + file_.string() + " to " + destination.string() + ": " + error.what());
    }
    return staged;
}

std::int64_t Connection::ChangeCount() const {
    return sqlite3_total_changes(Handle());
}

Connection::StagedSnapshot::StagedSnapshot(std::filesystem::path staging, std::filesystem::path destination)
    : staging_(std::move(staging)), destination_(std::move(destination)) {}

Connection::StagedSnapshot::StagedSnapshot(StagedSnapshot&& other) noexcept
    : staging_(std::move(other.staging_)), destination_(std::move(other.destination_)) {
    other.staging_.clear();
}

Connection::StagedSnapshot::~StagedSnapshot() {
    if (!staging_.empty()) {
        RemoveWithCompanions(staging_);
    }
}

void Connection::StagedSnapshot::Finish() {
    try {
        SyncToDisk(staging_);
        std::error_code error;
        std::filesystem::rename(staging_, destination_, error);
        if (error) {
            throw DbError("cannot rename the copy: " + error.message());
        }
        staging_.clear();
        SyncToDisk(destination_);
    } catch (const std::exception& error) {
        throw DbError("cannot copy to " + destination_.string() + ": " + error.what());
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

// The live answer database at rest is an ordinary single file: when this is its last connection, the log
// is checkpointed into the file and the file switched back to a rollback journal (the next open switches
// it to the log again). With other connections still open the switch fails at once and changes nothing.
void Connection::LeaveLogMode() noexcept {
    if (handle_ == nullptr || journal_ != Journal::WriteAheadLog) {
        return;
    }
    sqlite3_busy_timeout(handle_, 0);
    // EXTRA, as for every rollback-journal file: the header change is committed with the folder synced.
    sqlite3_exec(handle_, "PRAGMA synchronous=EXTRA; PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(handle_, kBusyTimeoutMs);
}

void Connection::Close() {
    if (handle_ == nullptr) {
        return;
    }
    LeaveLogMode();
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
