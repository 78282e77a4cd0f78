#pragma once

#include "db/exam_files.h"

#include <filesystem>
#include <string>

#include "session/exam_session.h"

namespace vantrel::login {

inline constexpr const char* EnrolmentDbName = db::InfoDbName;
// What the enrolment lookup yields when the room has no enrolment list loaded (an empty Texaminees).
inline constexpr const char* NoEnrolmentList = "**empty**";

// The enrolment database of the paper store (its name looked up without regard to case).
std::filesystem::path EnrolmentDbPath(const app::ExamSession& session);

// Looks the ticket number up in the room's enrolment list: the enrolled name, an empty text when the
// ticket is not enrolled, or NoEnrolmentList when the list holds nobody. The ticket is bound as a
// parameter, so a ticket with quotes or other SQL characters is simply not found. Raises db::DbError
// when the database cannot be opened or counted.
std::string checkbaoming(const app::ExamSession& session, const std::string& ticket);

}  // namespace vantrel::login
