#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "db/value.h"

struct sqlite3;

namespace vantrel::db {

// How a connection makes its commits durable.
enum class Journal {
    // The database is one file and every commit is on disk when it returns (a rollback journal deleted at
    // commit, the folder synced as well). A file already in write-ahead-log mode (the live answer database
    // opened a second time) stays in it, with the log's durable setting.
    Rollback,
    // The live answer database: a commit appends to a "-wal" log beside the file and syncs the log once.
    // Committed changes survive a killed process and a power cut; they reach the file itself at
    // checkpoints. Copies must go through SnapshotTo.
    WriteAheadLog,
};

// A connection to one keyed (encrypted) exam database file.
class Connection {
  public:
    // Opens an existing database file with its password. A missing file or a wrong password raises
    // DbError; a file is never created here. A log left by a crash is recovered on open.
    static std::shared_ptr<Connection> Open(const std::filesystem::path& file, std::string_view password,
                                            Journal journal = Journal::Rollback);
    // Creates a new, empty keyed database file (the preparation tool only); an existing file raises.
    static std::shared_ptr<Connection> Create(const std::filesystem::path& file, std::string_view password);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs a statement that returns no rows; "?" placeholders take params in order.
    void Execute(std::string_view sql, const Params& params = {});
    // Runs several statements without parameters (schema scripts).
    void ExecuteScript(std::string_view sql);

    // Writes a self-contained copy of this database to destination: every committed change is moved into
    // the database file first (a checkpoint that empties the write-ahead log), the file is copied under a
    // temporary name, the copy is switched to a rollback journal (an ordinary single file that opens
    // without a "-wal" file, also from read-only media), synced and renamed over destination. Raises
    // DbError (also inside a transaction); a failure leaves destination as it was.
    void SnapshotTo(const std::filesystem::path& destination);

    // SnapshotTo in two halves, for a caller that syncs off the connection's thread: the first half needs
    // the connection and leaves a complete copy under the temporary name, the second (any thread, without
    // the connection) syncs it and renames it over the destination. A copy that is never finished is
    // removed with its StagedSnapshot.
    class StagedSnapshot;
    StagedSnapshot StageSnapshot(const std::filesystem::path& destination);

    // How many rows this connection has inserted, changed or deleted since it opened: a cheap way to tell
    // whether anything was committed since the last look.
    std::int64_t ChangeCount() const;

    void BeginTransaction();
    void Commit();
    void Rollback();

    const std::filesystem::path& File() const { return file_; }
    bool IsOpen() const { return handle_ != nullptr; }
    // Closes the file; queries on it must be closed first. A write-ahead-log database is left as an
    // ordinary single file when this was its last connection (the log is checkpointed and removed).
    void Close();
    sqlite3* Handle() const;

  private:
    Connection(std::filesystem::path file, sqlite3* handle, Journal journal);
    void LeaveLogMode() noexcept;
    std::filesystem::path file_;
    sqlite3* handle_;
    Journal journal_;
};

class Connection::StagedSnapshot {
  public:
    StagedSnapshot(std::filesystem::path staging, std::filesystem::path destination);
    ~StagedSnapshot();
    StagedSnapshot(StagedSnapshot&& other) noexcept;
    StagedSnapshot& operator=(StagedSnapshot&&) = delete;
    StagedSnapshot(const StagedSnapshot&) = delete;
    StagedSnapshot& operator=(const StagedSnapshot&) = delete;

    // Syncs the copy and renames it over the destination; raises DbError, leaving the destination as it was.
    void Finish();

  private:
    std::filesystem::path staging_;
    std::filesystem::path destination_;
};

}  // namespace vantrel::db
