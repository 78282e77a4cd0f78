#pragma once

namespace vantrel::answer {

// How the answer window fits its height to the screen the first time it is shown: the room left below
// it (at most 50 pixels) goes to the answer area and moves the question list down; on a screen too small
// for the window the answer area gives up that much and 50 pixels more.
struct FirstShowFit {
    int windowGrowth = 0;  // added to the window height
    int areaGrowth = 0;    // added to the answer area height
    int listShift = 0;     // added to the top of the question list frame
};
FirstShowFit FitToScreen(int screenHeight, int windowHeight);

}  // namespace vantrel::answer
