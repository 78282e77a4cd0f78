/*
 * Copies the database file by reading it whole into memory through the engine's own file handle,
 * in pieces of at most 64 KiB, and then handing the bytes to WriteFileReplacing. Any standard
 * exception from that write is raised again as DbError carrying the same message.
 */
#include "db/main_file_copy.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <string>

#include "db/db_error.h"
#include "services/file_io.h"

namespace vantrel::db {

namespace {

constexpr sqlite3_int64 ReadBytes = 64 * 1024;

}  // namespace

void CopyMainFile(sqlite3* handle, const std::filesystem::path& destination) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr) {
        throw DbError("the database engine gives no handle of the database file");
    }
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) {
        throw DbError("cannot read the size of the database file");
    }
    // The whole file is held in one string, so memory use equals the file size. A size of zero
    // skips the loop and writes an empty string.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (sqlite3_int64 offset = 0; offset < size;) {
        // No read exceeds ReadBytes, so the cast to int cannot overflow. For example, a 150 KiB
        // file is read as 64, 64 and 22 KiB.
        const int count = static_cast<int>(std::min(ReadBytes, size - offset));
        if (file->pMethods->xRead(file, bytes.data() + offset, count, offset) != SQLITE_OK) {
            throw DbError("cannot read the database file at offset " + std::to_string(offset));
        }
        offset += count;
    }
    try {
        WriteFileReplacing(destination, bytes);
    } catch (const std::exception& error) {
        throw DbError(error.what());
    }
}

}  // namespace vantrel::db
