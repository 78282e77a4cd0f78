/*
 * Holds the viewer's position and input rules. Each function takes the screen width and the
 * window's left edge and width and returns the next value without side effects. The caller keeps
 * all slide state.
 */
#include "answer/viewer_rules.h"

#include <charconv>

#include "answer/answer_groups.h"

namespace vantrel::answer {

int SlideStepFor(int screenWidth, int left, int width) {
    // Screen 1000, left 100, width 200 leaves 700 on the right, more than the 100 on the left, so
    // the step is -65.
    return screenWidth - left - width > left ? -SlidePixelsPerTick : SlidePixelsPerTick;
}

SlideTick SlideOutTick(int screenWidth, int left, int width, int step) {
    if (step > 0) {
        // Moving right, the window steps until its left edge reaches screenWidth - 9, then is
        // clamped there so exactly 9 pixels stay visible.
        if (left < screenWidth - SlideVisiblePixels) {
            return {left + step, false};
        }
        return {screenWidth - SlideVisiblePixels, true};
    }
    // Moving left, the window steps while its right edge is at least 9, then its left edge is
    // clamped to 9 - width.
    if (left + width >= SlideVisiblePixels) {
        return {left + step, false};
    }
    return {SlideVisiblePixels - width, true};
}

SlideTick SlideBackTick(int screenWidth, int left, int width, int step) {
    if (step > 0) {
        // Coming back from the right edge, the window finishes 9 pixels inside the screen's right
        // side once its right edge is less than 9 pixels past the screen.
        if (screenWidth + SlideVisiblePixels > left + width) {
            return {screenWidth - width - SlideVisiblePixels, true};
        }
        return {left - step, false};
    }
    if (left > SlideVisiblePixels) {
        return {SlideVisiblePixels, true};
    }
    // A step of 0 would never arrive; the window then comes back from the left edge.
    return {left + (step < 0 ? -step : SlidePixelsPerTick), false};
}

bool IsSlidOut(int screenWidth, int left, int width) {
    return left + width <= SlideBackMargin || left >= screenWidth - SlideBackMargin;
}

std::optional<int> ChosenQuestion(std::string_view text, int operationCount) {
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // Rejects a failed parse, trailing characters and empty text. A leading minus parses, and the
    // range check below turns it away.
    if (error != std::errc() || stop != end || text.empty()) {
        return std::nullopt;
    }
    if (number < 1 || number > operationCount) {
        return std::nullopt;
    }
    return number;
}

int ReturnGroupIndex(const std::vector<std::string>& groupCaptions, int remembered) {
    const int count = static_cast<int>(groupCaptions.size());
    if (remembered >= 1 && remembered <= count &&
        groupCaptions[static_cast<std::size_t>(remembered - 1)] != OperationGroup) {
        return remembered;
    }
    for (int k = 1; k <= count; ++k) {
        if (groupCaptions[static_cast<std::size_t>(k - 1)] != OperationGroup) {
            return k;
        }
    }
    return 0;
}

}  // namespace vantrel::answer
