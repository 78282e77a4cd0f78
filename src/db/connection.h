#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "db/value.h"

struct sqlite3;

namespace vantrel::db {

// A connection to one keyed (encrypted) exam database file.
class Connection {
  public:
    // Opens an existing database file with its password. A missing file or a wrong password raises
    // DbError; a file is never created here.
    static std::shared_ptr<Connection> Open(const std::filesystem::path& file, std::string_view password);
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
    // the database file first (a checkpoint that empties a write-ahead log), then the file is copied under
    // a temporary name, synced and renamed over destination. The copy never needs a "-wal" file beside it.
    // Raises DbError; a failure leaves destination as it was.
    void SnapshotTo(const std::filesystem::path& destination);

    void BeginTransaction();
    void Commit();
    void Rollback();

    const std::filesystem::path& File() const { return file_; }
    bool IsOpen() const { return handle_ != nullptr; }
    // Closes the file; queries on it must be closed first.
    void Close();
    sqlite3* Handle() const;

  private:
    Connection(std::filesystem::path file, sqlite3* handle);
    std::filesystem::path file_;
    sqlite3* handle_;
};

}  // namespace vantrel::db
