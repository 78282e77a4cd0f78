/*
 * Reads a zip archive's raw records with plain file reads, apart from libzip, to find entries
 * whose bytes overlap or reach into the central directory. FindCentralDirectory locates the
 * directory from the end record, ParseCentralRecord decodes one record with its zip64 values, and
 * CheckEntriesDoNotOverlap places each entry through its local header and compares the sorted
 * spans. Every problem raises ServiceError through ArchiveFile::Damaged.
 */
#include "services/zip_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "services/service_error.h"

namespace vantrel::zip_detail {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t U64(const unsigned char* p) {
    return U32(p) | (static_cast<std::uint64_t>(U32(p + 4)) << 32);
}

// Bytes one entry occupies in the file, from its local header to the end of its compressed data;
// index points into the caller's entryNames.
struct EntrySpan {
    std::size_t index;
    std::uint64_t begin;  // local header
    std::uint64_t end;    // one past the entry's data
};

class ArchiveFile {
  public:
    // The size is taken once here; every Read is checked against it, so a file that shrinks
    // afterwards shows as ending early.
    explicit ArchiveFile(const std::filesystem::path& archive) : archive_(archive) {
        fd_ = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
            const int error = errno;
            if (fd_ >= 0) {
                ::close(fd_);
            }
            throw ServiceError("Cannot read the archive " + archive.string() + ": " + std::strerror(error));
        }
        size_ = static_cast<std::uint64_t>(info.st_size);
    }
    ~ArchiveFile() { ::close(fd_); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    std::uint64_t size() const { return size_; }

    [[noreturn]] void Damaged(const std::string& why) const {
        throw ServiceError("The archive " + archive_.string() + " is damaged and was not extracted: " + why);
    }

    std::vector<unsigned char> Read(std::uint64_t offset, std::uint64_t length) const {
        // Written as a subtraction so offset plus length cannot wrap: with a 100-byte file, offset
        // 90 and length 20 fail because 20 > 10.
        if (offset > size_ || length > size_ - offset) {
            Damaged("a record lies beyond the end of the file");
        }
        std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            // A short read continues where it stopped, an interrupted one is retried, and zero
            // bytes mean the file ended before the record did.
            const ssize_t got = ::pread(fd_, bytes.data() + filled, bytes.size() - filled,
                                        static_cast<off_t>(offset + filled));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                Damaged(got < 0 ? std::strerror(errno) : "the file ends early");
            }
            filled += static_cast<std::size_t>(got);
        }
        return bytes;
    }

  private:
    std::filesystem::path archive_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

struct CentralDirectory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

CentralDirectory FindCentralDirectory(const ArchiveFile& file) {
    // The end record is 22 bytes plus a comment of at most 65535, so it lies within the last 65557
    // bytes.
    const std::uint64_t tailLength = std::min<std::uint64_t>(file.size(), kEndSize + 0xFFFF);
    const std::uint64_t tailStart = file.size() - tailLength;
    const std::vector<unsigned char> tail = file.Read(tailStart, tailLength);
    if (tail.size() < kEndSize) {
        file.Damaged("it is too short to be a zip archive");
    }
    // The end record is the last one whose comment fits in the rest of the file.
    for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        const unsigned char* end = tail.data() + at;
        // A signature whose stated comment would run past the end of the file cannot be the end
        // record and is skipped.
        if (U32(end) != kEndSignature || at + kEndSize + U16(end + 20) > tail.size()) {
            continue;
        }
        CentralDirectory directory{U32(end + 16), U32(end + 12), U16(end + 10)};
        const bool needsZip64 =
            U16(end + 10) == 0xFFFF || U32(end + 12) == 0xFFFFFFFF || U32(end + 16) == 0xFFFFFFFF;
        const std::uint64_t endOffset = tailStart + at;
        // Saturated 32-bit values mean the real ones are in the zip64 end record; without a
        // locator just before the end record the 32-bit values stand.
        if (needsZip64 && endOffset >= kZip64LocatorSize) {
            const auto locator = file.Read(endOffset - kZip64LocatorSize, kZip64LocatorSize);
            if (U32(locator.data()) == kZip64LocatorSignature) {
                // The locator holds the zip64 end record's offset at 8; that record holds the
                // entry count at 32, directory size at 40 and offset at 48.
                const auto end64 = file.Read(U64(locator.data() + 8), kZip64EndSize);
                if (U32(end64.data()) != kZip64EndSignature) {
                    file.Damaged("the zip64 end record is missing");
                }
                directory = {U64(end64.data() + 48), U64(end64.data() + 40), U64(end64.data() + 32)};
            }
        }
        return directory;
    }
    file.Damaged("its end record is missing");
}

// Sizes and offset of one central directory record, with the zip64 extra field applied.
struct CentralRecord {
    std::uint64_t compressedSize;
    std::uint64_t localHeader;
    std::string name;
    std::size_t length;
};

// available counts the directory bytes left from p; the returned length steps to the next record.
CentralRecord ParseCentralRecord(const ArchiveFile& file, const unsigned char* p, std::size_t available) {
    if (available < kCentralHeaderSize || U32(p) != kCentralHeaderSignature) {
        file.Damaged("the central directory is broken");
    }
    const std::size_t nameLength = U16(p + 28);
    const std::size_t extraLength = U16(p + 30);
    const std::size_t commentLength = U16(p + 32);
    const std::size_t length = kCentralHeaderSize + nameLength + extraLength + commentLength;
    if (length > available) {
        file.Damaged("the central directory is broken");
    }
    std::uint64_t uncompressed = U32(p + 24);
    CentralRecord record{U32(p + 20), U32(p + 42),
                         std::string(reinterpret_cast<const char*>(p + 46), nameLength), length};
    // Zip64 values follow in this order, each present only when its 32-bit field is saturated.
    const unsigned char* extra = p + kCentralHeaderSize + nameLength;
    for (std::size_t at = 0; at + 4 <= extraLength;) {
        const std::uint16_t id = U16(extra + at);
        const std::size_t size = U16(extra + at + 2);
        if (at + 4 + size > extraLength) {
            break;
        }
        if (id == kZip64ExtraId) {
            const unsigned char* value = extra + at + 4;
            const unsigned char* valueEnd = value + size;
            // Uncompressed size, compressed size, then local header offset: when only the offset
            // is 0xFFFFFFFF, the block's first 8 bytes are that offset.
            for (std::uint64_t* field : {&uncompressed, &record.compressedSize, &record.localHeader}) {
                if (*field == 0xFFFFFFFF && value + 8 <= valueEnd) {
                    *field = U64(value);
                    value += 8;
                }
            }
        }
        at += 4 + size;
    }
    return record;
}

}  // namespace

void CheckEntriesDoNotOverlap(const std::filesystem::path& archive,
                              const std::vector<std::string>& entryNames) {
    const ArchiveFile file(archive);
    const CentralDirectory directory = FindCentralDirectory(file);
    // The end record's count must equal the number of names libzip reported, so each name matches
    // one record in order.
    if (directory.entries != entryNames.size()) {
        file.Damaged("the central directory does not list every entry");
    }
    const std::vector<unsigned char> records = file.Read(directory.offset, directory.size);

    std::vector<EntrySpan> spans;
    spans.reserve(entryNames.size());
    std::size_t at = 0;
    for (std::size_t index = 0; index < entryNames.size(); ++index) {
        const CentralRecord record = ParseCentralRecord(file, records.data() + at, records.size() - at);
        at += record.length;
        // The local header carries its own name and extra lengths at 26 and 28, which may differ
        // from the central record's, so the data start is taken from it.
        const auto local = file.Read(record.localHeader, kLocalHeaderSize);
        if (U32(local.data()) != kLocalHeaderSignature) {
            file.Damaged("the entry \"" + entryNames[index] + "\" has no local header");
        }
        const std::uint64_t dataStart =
            record.localHeader + kLocalHeaderSize + U16(local.data() + 26) + U16(local.data() + 28);
        // Equivalent to dataStart + compressedSize > directory.offset without the sum wrapping:
        // with the directory at 1000, 300 compressed bytes starting at 750 end at 1050 and are
        // refused.
        if (record.compressedSize > directory.offset ||
            dataStart > directory.offset - record.compressedSize) {
            file.Damaged("the data of the entry \"" + entryNames[index] +
                         "\" runs into the central directory");
        }
        // Spans start at the local header, so data reaching into another entry's header counts as
        // shared bytes too.
        spans.push_back({index, record.localHeader, dataStart + record.compressedSize});
    }

    std::sort(spans.begin(), spans.end(),
              [](const EntrySpan& a, const EntrySpan& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        // After sorting by start, any overlapping pair implies an overlapping neighbour pair, so
        // one pass suffices; spans 0-120 and 100-200 clash, while 0-100 and 100-200 only touch.
        if (spans[i - 1].end > spans[i].begin) {
            file.Damaged("the entries \"" + entryNames[spans[i - 1].index] + "\" and \"" +
                         entryNames[spans[i].index] + "\" share the same bytes");
        }
    }
}

}  // namespace vantrel::zip_detail
