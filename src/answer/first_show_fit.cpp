/*
 * Computes how the window first fits the screen from the spare height, capped at 50: with 20 spare
 * pixels the window grows 30 and the answer area and list 20.
 */
#include "answer/first_show_fit.h"

#include <algorithm>

namespace vantrel::answer {

FirstShowFit FitToScreen(int screenHeight, int windowHeight) {
    const int room = std::min(screenHeight - windowHeight, 50);
    if (room > 0) {
        return {room + 10, room, room};
    }
    if (room < 0) {
        return {room - 50, room - 50, room - 50};
    }
    return {};
}

}  // namespace vantrel::answer
