#include "marks/comment_reg_item.h"

namespace vantrel::marks {

// Stand-ins until document property marks are built: the property page is left as it is.
void delCommentRegItem(const std::string& /*key*/, const std::string& /*item*/) {}
void CreateCommentRegItem(const std::string& /*key*/, const std::string& /*item*/) {}

}  // namespace vantrel::marks
