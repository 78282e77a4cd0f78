#pragma once

#include <string>

namespace vantrel::answer {

// What the question box shows while the typing time counts down, for the seconds left: minutes and
// seconds above one minute ("你的打字时间还剩下 2 分 4 秒"), seconds alone from one minute down
// ("你的打字时间还剩下60秒").
std::string TypingCountdownText(int secondsLeft);

}  // namespace vantrel::answer
