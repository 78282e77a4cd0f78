#pragma once

#include "prepare/paper_source.h"

namespace vantrel::prepare {

// The built-in demo exam: two papers covering every question kind, a question picture, operation
// questions with material files (a bitmap and a text file that carry marks, and a zip of several files),
// a draw plan, four enrolled examinees and 90 minutes of exam time. The database password is the fixed
// one, so that the answer-package check can open copies.
PaperSource DemoPaperSource();

}  // namespace vantrel::prepare
