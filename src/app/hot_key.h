#pragma once

#include <cstdint>

namespace vantrel::app {

// A hot-key message another program may post to the main bar. The client registers no hot key itself.
inline constexpr std::uint32_t WM_HOTKEY = 0x0312;

// Modifier bits of a hot key (low word of lParam) and the key code (high word).
inline constexpr std::int64_t HotKeyAlt = 0x1;
inline constexpr std::int64_t HotKeyControl = 0x2;
inline constexpr std::int64_t HotKeyS = 83;

// Ctrl+Alt+S: bring the operation-question viewer back where it can be seen.
inline constexpr bool IsShowViewerHotKey(std::int64_t lParam) {
    return (lParam & 0xFFFF) == (HotKeyControl | HotKeyAlt) && ((lParam >> 16) & 0xFFFF) == HotKeyS;
}

inline constexpr std::int64_t ShowViewerHotKey = (HotKeyS << 16) | HotKeyControl | HotKeyAlt;

}  // namespace vantrel::app
