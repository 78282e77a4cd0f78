/*
 * Defines each category object that the header declares. Every file that logs through a category
 * shares one instance and one on/off setting.
 */
#include "platform/log_categories.h"

namespace vantrel::platform {

Q_LOGGING_CATEGORY(lcStartup, "vantrel.startup")
Q_LOGGING_CATEGORY(lcLogin, "vantrel.login")
Q_LOGGING_CATEGORY(lcClock, "vantrel.clock")
Q_LOGGING_CATEGORY(lcAnswers, "vantrel.answers")
Q_LOGGING_CATEGORY(lcHandIn, "vantrel.handin")
Q_LOGGING_CATEGORY(lcConsole, "vantrel.console")
Q_LOGGING_CATEGORY(lcCompanion, "vantrel.companion")
Q_LOGGING_CATEGORY(lcLockdown, "vantrel.lockdown")
Q_LOGGING_CATEGORY(lcMarks, "vantrel.marks")

}  // namespace vantrel::platform
