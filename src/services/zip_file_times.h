#pragma once

// Exact file times in archives. The entry's own time is a DOS time (two-second steps, local time); the
// NTFS extra field (0x000a) beside it carries the write and access times in 100 ns steps, which keeps a
// file's write time, as the file-time ledger compares it, through packing and unpacking.

#include <sys/stat.h>
#include <zip.h>

#include <optional>

namespace vantrel::zip_detail {

struct EntryTimes {
    timespec modified{};
    timespec accessed{};
};

// Stores the times in the entry's NTFS extra field (local and central header). False when libzip cannot.
bool SetEntryTimes(zip_t* archive, zip_uint64_t index, const EntryTimes& times);

// The times of the entry's NTFS extra field; nothing when it has none or the field is malformed.
std::optional<EntryTimes> ReadEntryTimes(zip_t* archive, zip_uint64_t index);

}  // namespace vantrel::zip_detail
