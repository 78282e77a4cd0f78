#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::answer {

// How far the viewer moves on each tick of its slide timers, and how much of it stays on the screen when
// it has been slid to an edge.
inline constexpr int SlidePixelsPerTick = 65;
inline constexpr int SlideVisiblePixels = 9;
// A window this close to an edge (or beyond it) counts as slid out: a mouse move over it slides it back.
inline constexpr int SlideBackMargin = 12;

// Positions are horizontal and relative to the left edge of the screen.
//
// The direction of a slide: towards the left edge (-65) when there is more room to the right of the window
// than to its left, else towards the right edge (+65). A centred window goes right.
int SlideStepFor(int screenWidth, int left, int width);

// One tick of a slide: the new left edge, and whether the slide has ended there.
struct SlideTick {
    int left = 0;
    bool done = false;
};
// Sliding out: moves by step until only SlideVisiblePixels of the window remain on the screen.
SlideTick SlideOutTick(int screenWidth, int left, int width, int step);
// Sliding back: moves against step until the window is SlideVisiblePixels inside the edge it came from.
SlideTick SlideBackTick(int screenWidth, int left, int width, int step);
// Whether the window sits at an edge as a slide leaves it.
bool IsSlidOut(int screenWidth, int left, int width);

// The question number typed or picked in the viewer's chooser: a whole number from 1 to operationCount;
// nothing for any other text.
std::optional<int> ChosenQuestion(std::string_view text, int operationCount);

// The group button (1-based) the answer window goes back to when the viewer closes: the remembered one,
// unless that is the operation group itself (it would only show the viewer again) or no button at all;
// then the first other group. 0 when the paper has no other group.
int ReturnGroupIndex(const std::vector<std::string>& groupCaptions, int remembered);

}  // namespace vantrel::answer
