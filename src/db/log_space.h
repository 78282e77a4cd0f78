#pragma once

struct sqlite3;

namespace vantrel::db {

// Gives the write-ahead log of a connection in log mode its usual extent on disk at once. While a log grows,
// the sync of each commit must also record the file's new size and blocks, which on common file systems
// doubles its cost; a log written to its usual size beforehand is overwritten in place by the commits that
// follow. The space is filled with zeros, which the engine never takes for a frame (a frame counts only
// with the log's current salt and checksums), so recovery after a crash reads the log as before.
// Best effort: a connection that is not in log mode, a log held by another writer or a full disk leaves
// the log as it is.
void ReserveLogSpace(sqlite3* handle) noexcept;

}  // namespace vantrel::db
