/*
 * These are defaulted here, where FileShareLock is complete, as its unique_ptr member requires.
 */
#include "session/exam_session.h"

#include "platform/file_share_lock.h"

namespace vantrel::app {

ExamSession::ExamSession() = default;
ExamSession::~ExamSession() = default;

}  // namespace vantrel::app
