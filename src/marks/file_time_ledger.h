#pragma once

#include <memory>
#include <string>

#include "db/connection.h"
#include "db/value.h"

namespace vantrel::marks {

// Appends one Tfiletime row per listed name ("|"-terminated names; text after the last "|" is not a name),
// in list order, a name listed twice twice: fname is the name as listed, initime the file's last-write
// time in folder, or Null when the file does not exist. Every row is posted as it is written; a database
// error ends the walk and raises db::DbError (the rows posted before it stay).
void addfilestime(const std::shared_ptr<db::Connection>& adocon, const std::string& fileList,
                  const std::string& folder);

// A material file was handed out again (the invigilator's material import): its rows take the file's
// present write time, so that it counts as unsaved until the examinee saves it. A name without a row
// (compared without regard to ASCII case) gets one appended. Raises db::DbError.
void RecordHandedOutAgain(const std::shared_ptr<db::Connection>& adocon, const std::string& name,
                          const std::string& folder);

// The rule of the completion check: a material file the examinee never saved still has exactly the write
// time recorded for it. A row without a recorded time (the file did not exist then) never matches, so
// such a file counts as saved once it exists.
bool WriteTimeUnchanged(const db::Value& recorded, double currentWriteTime);

}  // namespace vantrel::marks
