#pragma once

namespace vantrel::answer {

// The zoom of the picture window: four doublings and four halvings of the natural size at most. Each
// step in one direction gives back a step in the other, so any mix of steps stays within x16 and 1/16.
// Sizes are computed from the natural size, so zooming back always returns to it exactly; a reduced side
// is halved with the remainder dropped (100 pixels: 50, 25, 12, 6), and never drops below one pixel.
class PictureZoom {
  public:
    static constexpr int Steps = 4;

    int ZoomInLeft() const { return Steps - level_; }
    int ZoomOutLeft() const { return Steps + level_; }

    // One step; false (and nothing changes) when no step is left in that direction.
    bool ZoomIn();
    bool ZoomOut();

    // A side of the natural picture at the current zoom.
    int Side(int natural) const;

  private:
    int level_ = 0;  // doublings (positive) or halvings (negative) from the natural size
};

}  // namespace vantrel::answer
