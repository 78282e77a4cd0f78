#include "services/zip_compressibility.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace vantrel::zip_detail {

namespace {

constexpr std::size_t kWindow = 16 * 1024;
constexpr std::size_t kDeflateReach = 32 * 1024;

// Deflate can gain from skewed byte frequencies (Huffman codes) and from repeats (back references).
// Below these limits neither pays for deflate's own overhead; the limits were set against zlib level 6
// on JPEG, PNG, gzip, random, text and program files.
constexpr double kMinUsefulSkewBits = 0.035;
constexpr double kMinUsefulRepeatShare = 0.01;

// Bits per byte that an ideal order-0 code saves against 8, corrected for the bias of a small sample.
double ByteSkewBits(const unsigned char* data, std::size_t size) {
    std::array<std::size_t, 256> counts{};
    for (std::size_t i = 0; i < size; ++i) {
        ++counts[data[i]];
    }
    const double n = static_cast<double>(size);
    double entropy = 0;
    for (std::size_t count : counts) {
        if (count != 0) {
            const double p = static_cast<double>(count) / n;
            entropy -= p * std::log2(p);
        }
    }
    return 8.0 - entropy - 255.0 / (2.0 * n * std::log(2.0));
}

// Share of the bytes covered by repeats of at least 4 bytes within deflate's reach.
double RepeatShare(const unsigned char* data, std::size_t size) {
    constexpr unsigned kHashBits = 14;
    std::vector<std::uint32_t> lastSeen(std::size_t{1} << kHashBits, UINT32_MAX);
    std::size_t covered = 0;
    std::size_t i = 0;
    while (i + 4 <= size) {
        std::uint32_t key = 0;
        std::memcpy(&key, data + i, 4);
        const std::uint32_t slot = (key * 2654435761u) >> (32 - kHashBits);
        const std::uint32_t previous = lastSeen[slot];
        lastSeen[slot] = static_cast<std::uint32_t>(i);
        if (previous != UINT32_MAX && i - previous <= kDeflateReach &&
            std::memcmp(data + previous, data + i, 4) == 0) {
            std::size_t length = 4;
            while (i + length < size && length < 258 && data[previous + length] == data[i + length]) {
                ++length;
            }
            covered += length;
            i += length;
        } else {
            ++i;
        }
    }
    return static_cast<double>(covered) / static_cast<double>(size);
}

// Small inputs are judged whole; larger ones by windows at the start, the middle and the end.
struct Samples {
    std::size_t length;
    std::vector<std::uint64_t> starts;
};

Samples SamplesOf(std::uint64_t size) {
    if (size <= 3 * kWindow) {
        return {static_cast<std::size_t>(size), {0}};
    }
    return {kWindow, {0, size / 2 - kWindow / 2, size - kWindow}};
}

bool ReadFully(int fd, unsigned char* buffer, std::size_t length, std::uint64_t offset) {
    std::size_t filled = 0;
    while (filled < length) {
        const ssize_t got =
            ::pread(fd, buffer + filled, length - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool LooksIncompressible(const unsigned char* data, std::size_t size) {
    if (size == 0) {
        return false;
    }
    return ByteSkewBits(data, size) < kMinUsefulSkewBits && RepeatShare(data, size) < kMinUsefulRepeatShare;
}

bool BytesLookIncompressible(const unsigned char* data, std::size_t size) {
    const Samples samples = SamplesOf(size);
    for (std::uint64_t start : samples.starts) {
        if (!LooksIncompressible(data + start, samples.length)) {
            return false;
        }
    }
    return true;
}

bool FileLooksIncompressible(int fd, std::uint64_t size) {
    const Samples samples = SamplesOf(size);
    std::vector<unsigned char> buffer(samples.length);
    for (std::uint64_t start : samples.starts) {
        if (!ReadFully(fd, buffer.data(), buffer.size(), start) ||
            !LooksIncompressible(buffer.data(), buffer.size())) {
            return false;
        }
    }
    return true;
}

}  // namespace vantrel::zip_detail
