#pragma once

// A cheap test whether deflate can make data smaller than storing it. libzip only falls back to storing
// for entries that fit in its first read buffer (a few KB), so larger entries are judged here from samples.

#include <cstddef>
#include <cstdint>

namespace vantrel::zip_detail {

// True when the bytes look random or already compressed (JPEG, PNG, ZIP based documents, archives):
// their byte values are spread almost evenly and hardly a 4-byte sequence repeats within deflate's window.
bool LooksIncompressible(const unsigned char* data, std::size_t size);

// Applies LooksIncompressible to up to three windows of the open file (start, middle, end) and is true
// only when all of them look incompressible. A read error gives false (deflate is always safe).
bool FileLooksIncompressible(int fd, std::uint64_t size);

// The same for bytes in memory.
bool BytesLookIncompressible(const unsigned char* data, std::size_t size);

}  // namespace vantrel::zip_detail
