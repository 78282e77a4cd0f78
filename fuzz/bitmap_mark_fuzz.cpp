// The bitmap marker on bitmaps of any size and content: the first byte of the input is the length of the
// mark text that follows it, the rest is the bitmap. Only the lowest bits of the carrier bytes may change,
// and a whole mark reads back as an outside reader reads it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_sandbox.h"
#include "marks/InjectInfoToBMPUnit.h"
#include "support/bitmap_mark_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel::marks;
    using vantrel::fuzz::Fail;
    if (size == 0) {
        return 0;
    }
    const std::string_view input = vantrel::fuzz::AsText(data + 1, size - 1);
    const std::size_t markLength = std::min<std::size_t>(data[0], input.size());
    const std::string mark(input.substr(0, markLength));
    const std::string original(input.substr(markLength));
    std::string bitmap = original;

    const bool marked = InjectInfoToBMP(bitmap, mark);
    const std::size_t capacity =
        original.size() > BitmapMarkOffset ? (original.size() - BitmapMarkOffset) / 8 : 0;
    if (marked != (capacity > mark.size())) {
        Fail("the marker misjudged whether the mark fits");
    }
    if (bitmap.size() != original.size()) {
        Fail("the marker changed the size of the bitmap");
    }
    const std::size_t end = marked ? BitmapMarkOffset + BitmapMarkCarrierBytes(mark.size()) : 0;
    for (std::size_t i = 0; i < bitmap.size(); ++i) {
        const auto changed = static_cast<unsigned char>(bitmap[i] ^ original[i]);
        if (changed != 0 && (changed != 1 || i < BitmapMarkOffset || i >= end)) {
            Fail("the marker changed byte " + std::to_string(i) +
                 " beyond its lowest bit or its carrier bytes");
        }
    }
    if (marked && end < bitmap.size()) {
        const vantrel::test::ReadBitmapMark read = vantrel::test::ReadBitmapMarkOf(bitmap, mark.size());
        if (read.magic != BitmapMarkMagic || read.length != static_cast<std::int32_t>(mark.size()) ||
            read.text != mark || !read.zeroAroundText) {
            Fail("a whole mark does not read back");
        }
    }
    return 0;
}
