#pragma once

#include <QLoggingCategory>

namespace vantrel::platform {

// The client's logging categories, one per subsystem ("vantrel.<name>"); QT_LOGGING_RULES switches them.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)    // start-up and the end of the session
Q_DECLARE_LOGGING_CATEGORY(lcLogin)      // login
Q_DECLARE_LOGGING_CATEGORY(lcClock)      // the exam clock and time changes
Q_DECLARE_LOGGING_CATEGORY(lcAnswers)    // the paper and the answers
Q_DECLARE_LOGGING_CATEGORY(lcHandIn)     // hand-in, answer packages, the live copy
Q_DECLARE_LOGGING_CATEGORY(lcConsole)    // the invigilator console
Q_DECLARE_LOGGING_CATEGORY(lcCompanion)  // the companion's link and its commands
Q_DECLARE_LOGGING_CATEGORY(lcLockdown)   // removable storage, services, programs
Q_DECLARE_LOGGING_CATEGORY(lcMarks)      // marks on the examinee's files

}  // namespace vantrel::platform
