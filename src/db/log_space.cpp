#include "db/log_space.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "db/sqlite_statement.h"
#include "db/value.h"

namespace vantrel::db {

namespace {

// Frame header and log header sizes of the log format.
constexpr sqlite3_int64 FrameHeaderBytes = 24;
constexpr sqlite3_int64 LogHeaderBytes = 32;
// The engine's default for the log size that starts a checkpoint, in pages.
constexpr sqlite3_int64 DefaultCheckpointPages = 1000;
constexpr std::size_t WriteBytes = 64 * 1024;

// The first value a pragma gives, Null when the engine gives none.
Value PragmaValue(sqlite3* handle, const char* sql) noexcept {
    static const std::filesystem::path unnamed;
    try {
        Statement statement(handle, sql, unnamed);
        if (statement.Step()) {
            return statement.Column(0);
        }
    } catch (const std::exception&) {
        // an engine that refuses the pragma leaves the log as it is
    }
    return Null{};
}

sqlite3_int64 PragmaNumber(sqlite3* handle, const char* sql) {
    const Value value = PragmaValue(handle, sql);
    const auto* number = std::get_if<std::int64_t>(&value);
    return number != nullptr ? *number : 0;
}

// The size the log reaches before a checkpoint lets the engine start it again from its beginning.
sqlite3_int64 UsualLogBytes(sqlite3* handle) {
    const sqlite3_int64 pageSize = PragmaNumber(handle, "PRAGMA page_size");
    sqlite3_int64 pages = PragmaNumber(handle, "PRAGMA wal_autocheckpoint");
    if (pages <= 0) {
        pages = DefaultCheckpointPages;
    }
    return pageSize > 0 ? LogHeaderBytes + pages * (FrameHeaderBytes + pageSize) : 0;
}

void FillWithZeros(sqlite3_file* log, sqlite3_int64 wanted) {
    sqlite3_int64 size = 0;
    if (log->pMethods->xFileSize(log, &size) != SQLITE_OK || size >= wanted) {
        return;
    }
    const std::vector<char> zeros(WriteBytes, '\0');
    for (sqlite3_int64 offset = size; offset < wanted;) {
        const int count = static_cast<int>(std::min<sqlite3_int64>(WriteBytes, wanted - offset));
        if (log->pMethods->xWrite(log, zeros.data(), count, offset) != SQLITE_OK) {
            return;
        }
        offset += count;
    }
    log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
}

}  // namespace

void ReserveLogSpace(sqlite3* handle) noexcept {
    const Value mode = PragmaValue(handle, "PRAGMA journal_mode");
    const auto* modeText = std::get_if<std::string>(&mode);
    if (modeText == nullptr || *modeText != "wal") {
        return;
    }
    // The write lock of the log keeps other connections from appending meanwhile; the engine's own file
    // handle is used, so that no lock it holds on the file is lost by closing another descriptor.
    if (sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return;
    }
    sqlite3_file* log = nullptr;
    const sqlite3_int64 wanted = UsualLogBytes(handle);
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK &&
        log != nullptr && log->pMethods != nullptr && wanted > 0) {
        FillWithZeros(log, wanted);
    }
    if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace vantrel::db
