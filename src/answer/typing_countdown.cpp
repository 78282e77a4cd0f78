/*
 * Formats the typing seconds left as minutes and seconds above 60, and as seconds alone otherwise.
 */
#include "answer/typing_countdown.h"

namespace vantrel::answer {

std::string TypingCountdownText(int secondsLeft) {
    if (secondsLeft > 60) {
        return "你的打字时间还剩下 " + std::to_string(secondsLeft / 60) + " 分 " +
               std::to_string(secondsLeft % 60) + " 秒";
    }
    return "你的打字时间还剩下" + std::to_string(secondsLeft) + "秒";
}

}  // namespace vantrel::answer
