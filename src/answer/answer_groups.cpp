/*
 * Maps the paper's Fitype numbers to the group captions and back. It also picks the list legend
 * and decides whether an optional question may still be started.
 */
#include "answer/answer_groups.h"

namespace vantrel::answer {

std::string GroupName(int fitype) {
    switch (fitype) {
        case 0:
            return std::string(RequiredGroup);
        case 1:
            return std::string(OptionalGroup);
        case 2:
            return std::string(OperationGroup);
        default:
            return {};
    }
}

int GroupFitype(std::string_view groupName) {
    // Only 0 to 2 are tried, so GroupFitype(GroupName(f)) gives f back for each of them.
    for (int fitype = 0; fitype < 3; ++fitype) {
        if (groupName == GroupName(fitype)) {
            return fitype;
        }
    }
    return -1;
}

std::string ListLegend(std::string_view groupName) {
    if (groupName == OperationGroup) {
        return "题号 ";
    }
    return "题号 （蓝色√--已答  ， 黄颜色?--有疑问 ， 单选或判断题：双击答案可放弃该题）";
}

bool MayAnswerOptional(std::string_view currentGroup, int optionalAnswered, int optionalMustCount) {
    // With 5 optional questions to answer and 5 answered, the optional group refuses; with 4
    // answered it allows. Any other group always allows.
    return !(currentGroup == OptionalGroup && optionalAnswered >= optionalMustCount);
}

}  // namespace vantrel::answer
