/*
 * Steps the zoom level within its limits and scales each side with bit shifts.
 */
#include "answer/picture_zoom.h"

#include <algorithm>

namespace vantrel::answer {

bool PictureZoom::ZoomIn() {
    if (ZoomInLeft() <= 0) {
        return false;
    }
    ++level_;
    return true;
}

bool PictureZoom::ZoomOut() {
    if (ZoomOutLeft() <= 0) {
        return false;
    }
    --level_;
    return true;
}

int PictureZoom::Side(int natural) const {
    // Level 2 turns a 100-pixel side into 400; level -3 turns it into 12.
    const int side = level_ >= 0 ? natural << level_ : natural >> -level_;
    return std::max(side, natural > 0 ? 1 : 0);
}

}  // namespace vantrel::answer
