/*
 * Checks SameFileContents on file pairs written to a temporary directory, with differences and
 * length changes placed around 1 MiB chunk edges. Each pair is compared in both orders, and a
 * missing file must raise ServiceError.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/file_compare.h"
#include "services/service_error.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

// Files are read in chunks of a mebibyte: differences and ends on either side of a chunk's edge count.
TEST(SameFileContents, EveryByteToTheEndOfBothFilesCounts) {
    constexpr std::size_t Chunk = 1 << 20;
    // Two full chunks plus 17 bytes, so the last chunk is partial.
    std::string base(2 * Chunk + 17, '\0');
    for (std::size_t i = 0; i < base.size(); ++i) {
        base[i] = static_cast<char>(i * 131 + i / 7);
    }
    const auto flipped = [&](std::size_t at) {
        std::string bytes = base;
        // Flips the lowest bit of one byte, so the length stays the same and exactly that byte
        // differs.
        bytes[at] ^= 1;
        return bytes;
    };
    struct Case {
        const char* what;
        std::string first;
        std::string second;
        bool same;
    } cases[] = {
        {"equal", base, base, true},
        {"both empty", "", "", true},
        {"exactly one chunk each", base.substr(0, Chunk), base.substr(0, Chunk), true},
        {"first byte", base, flipped(0), false},
        {"last byte of a chunk", base, flipped(Chunk - 1), false},
        {"first byte of the next chunk", base, flipped(Chunk), false},
        {"last byte", base, flipped(base.size() - 1), false},
        {"one file longer by a chunk", base.substr(0, Chunk), base.substr(0, 2 * Chunk), false},
        {"one file longer by a byte", base, base + "x", false},
        {"one file empty", "", base, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir / "a", c.first);
        WriteFile(dir / "b", c.second);
        EXPECT_EQ(SameFileContents(dir / "a", dir / "b"), c.same) << c.what;
        // Swapping the order checks that a shorter file on either side reads as different.
        EXPECT_EQ(SameFileContents(dir / "b", dir / "a"), c.same) << c.what << ", the other way round";
    }
    EXPECT_THROW(SameFileContents(dir / "a", dir / "missing"), ServiceError);
}

}  // namespace
}  // namespace vantrel::test
