/*
 * Keeps Tfiletime, a ledger of each material file's write time when it was handed out, and the
 * rule that compares it later. addfilestime appends rows for a list. RecordHandedOutAgain
 * refreshes the matching rows, or falls back to addfilestime for a single name. WriteTimeUnchanged
 * compares a recorded value with the present write time.
 */
#include "marks/file_time_ledger.h"

#include <filesystem>
#include <system_error>

#include "db/ascii_case.h"
#include "db/query.h"
#include "marks/material_file.h"
#include "services/file_services.h"
#include "services/service_error.h"
#include "services/string_utils.h"

namespace vantrel::marks {

namespace fs = std::filesystem;

namespace {

// The file's write time, or Null when there is no such file in the folder (or the name cannot be one).
db::Value RecordedWriteTime(const std::string& folder, const std::string& name) {
    // Only ServiceError becomes Null, which covers a name MaterialFilePath refuses. Other
    // exceptions reach the caller.
    try {
        const fs::path file = MaterialFilePath(folder, name);
        std::error_code error;
        if (!fs::exists(file, error)) {
            return db::Null{};
        }
        return FileWriteTime(file);
    } catch (const ServiceError&) {
        return db::Null{};
    }
}

}  // namespace

void addfilestime(const std::shared_ptr<db::Connection>& adocon, const std::string& fileList,
                  const std::string& folder) {
    db::Query ledger(adocon);
    // The always-false condition opens an empty result with the table's columns, so rows can be
    // inserted without reading the ones already there.
    ledger.Open("select * from Tfiletime where 1<>1");
    for (const std::string& name : SplitTerminatedList(fileList, '|')) {
        ledger.Insert();
        ledger.SetField("fname", name);
        ledger.SetField("initime", RecordedWriteTime(folder, name));
        ledger.Post();
    }
}

void RecordHandedOutAgain(const std::shared_ptr<db::Connection>& adocon, const std::string& name,
                          const std::string& folder) {
    db::Query ledger(adocon);
    ledger.Open("select * from Tfiletime");
    bool found = false;
    // Every matching row is updated, not just the first, because addfilestime writes one row for
    // each time a name is listed.
    for (ledger.First(); !ledger.Eof(); ledger.Next()) {
        if (db::EqualsIgnoringCase(ledger.FieldByName("fname").AsString(), name)) {
            ledger.Edit();
            // The file is looked up by the name stored in the row. That name may differ in case
            // from the one given, and both resolve to the same file.
            ledger.SetField("initime", RecordedWriteTime(folder, ledger.FieldByName("fname").AsString()));
            ledger.Post();
            found = true;
        }
    }
    if (!found) {
        // The terminating "|" is needed: without it SplitTerminatedList would treat the name as
        // trailing text and append nothing.
        addfilestime(adocon, name + "|", folder);
    }
}

// A recorded time may come back as a double or as a whole number. Null, or any other type, never
// matches. The comparison is exact.
bool WriteTimeUnchanged(const db::Value& recorded, double currentWriteTime) {
    if (const auto* time = std::get_if<double>(&recorded)) {
        return *time == currentWriteTime;
    }
    if (const auto* whole = std::get_if<std::int64_t>(&recorded)) {
        return static_cast<double>(*whole) == currentWriteTime;
    }
    return false;
}

}  // namespace vantrel::marks
