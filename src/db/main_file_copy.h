#pragma once

#include <filesystem>

struct sqlite3;

namespace vantrel::db {

// Writes the bytes of a connection's database file, as they lie on disk, to destination (under a
// temporary name, synced and renamed into place). They are read through the engine's own handle of the
// file: opening and closing the file by its name would drop every record lock this process holds on it
// (POSIX record locks belong to the process and go with the first descriptor closed), and with them the
// reader lock that keeps other processes from removing the write-ahead log under the connection.
// Raises DbError.
void CopyMainFile(sqlite3* handle, const std::filesystem::path& destination);

}  // namespace vantrel::db
