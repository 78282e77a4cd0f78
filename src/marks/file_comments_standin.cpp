#include "marks/file_comments.h"

namespace vantrel::marks {

// Stand-in until document property marks are built: the files keep their properties.
void addfileComments(const app::ExamSession& /*session*/, const std::string& /*fileList*/,
                     const std::string& /*folder*/) {}

}  // namespace vantrel::marks
