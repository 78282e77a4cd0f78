#pragma once

#include <string>
#include <string_view>

namespace vantrel::answer {

// The question groups of a paper, named as their buttons are captioned.
inline constexpr std::string_view RequiredGroup = "必答题";
inline constexpr std::string_view OptionalGroup = "选答题";
inline constexpr std::string_view OperationGroup = "操作题";

// The group name of a Fitype value (0 required, 1 optional, 2 operation); empty for any other value.
std::string GroupName(int fitype);
// The Fitype value of a group name; -1 for a text that names no group.
int GroupFitype(std::string_view groupName);

// The caption of the question list's frame: the legend for the theory groups, the bare "题号 " for the
// operation group.
std::string ListLegend(std::string_view groupName);

// Whether the examinee may answer a question not answered yet: always, except in the optional group once
// the answered optional questions have reached the number the examinee must answer.
bool MayAnswerOptional(std::string_view currentGroup, int optionalAnswered, int optionalMustCount);

}  // namespace vantrel::answer
