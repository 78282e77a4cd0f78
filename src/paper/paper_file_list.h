#pragma once

#include "session/exam_session.h"

namespace vantrel::app {

// Looks up the file list of the stored examinee's paper in the unpacked paper bank: the first
// TpaperpwdNo row whose password matches PaperPwd gives PaperFileList; otherwise it stays empty.
// Raises db::DbError when the paper bank cannot be read.
void LookUpPaperFileList(ExamSession& session);

}  // namespace vantrel::app
