#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "db/connection.h"
#include "db/query.h"

namespace vantrel::test {

// How the live answer database commits: the one place that tests compare a live connection with.
struct DurabilitySettings {
    std::string journalMode;   // PRAGMA journal_mode
    std::int64_t synchronous;  // PRAGMA synchronous: 0 OFF, 1 NORMAL, 2 FULL, 3 EXTRA

    bool operator==(const DurabilitySettings&) const = default;
};

// A write-ahead log synced at every commit: one disk sync per stored answer.
inline const DurabilitySettings ExpectedAnswerDurability{"wal", 2};

// What the connection itself reports.
inline DurabilitySettings DurabilityOf(const std::shared_ptr<db::Connection>& connection) {
    db::Query journal(connection);
    journal.Open("PRAGMA journal_mode");
    db::Query synchronous(connection);
    synchronous.Open("PRAGMA synchronous");
    return {journal.FieldByName("journal_mode").AsString(),
            synchronous.FieldByName("synchronous").AsInteger()};
}

inline std::ostream& operator<<(std::ostream& out, const DurabilitySettings& settings) {
    return out << "journal_mode=" << settings.journalMode << " synchronous=" << settings.synchronous;
}

}  // namespace vantrel::test
