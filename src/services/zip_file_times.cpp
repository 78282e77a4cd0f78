#include "services/zip_file_times.h"

#include <cstdint>
#include <limits>

namespace vantrel::zip_detail {

namespace {

constexpr zip_uint16_t kNtfsField = 0x000a;
constexpr zip_uint16_t kNtfsTimesTag = 0x0001;
constexpr zip_uint16_t kNtfsTimesSize = 24;  // write, access and creation time, 8 bytes each
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kNanosecondsPerTick = 100;
// 1601-01-01 to 1970-01-01 in 100 ns ticks.
constexpr std::int64_t kTicksOfUnixEpoch = 116'444'736'000'000'000;

void Put16(zip_uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<zip_uint8_t>(value);
    at[1] = static_cast<zip_uint8_t>(value >> 8);
}

void Put64(zip_uint8_t* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        at[i] = static_cast<zip_uint8_t>(value >> (8 * i));
    }
}

std::uint16_t Get16(const zip_uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint64_t Get64(const zip_uint8_t* at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

std::uint64_t Ticks(const timespec& time) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(time.tv_sec) * kTicksPerSecond +
                                      time.tv_nsec / kNanosecondsPerTick + kTicksOfUnixEpoch);
}

// Times before 1970 are not expected from an exam room; they read as absent rather than wrapped.
std::optional<timespec> TimeOfTicks(std::uint64_t ticks) {
    if (ticks < static_cast<std::uint64_t>(kTicksOfUnixEpoch) ||
        ticks > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    const auto since = static_cast<std::int64_t>(ticks) - kTicksOfUnixEpoch;
    timespec time{};
    time.tv_sec = static_cast<time_t>(since / kTicksPerSecond);
    time.tv_nsec = static_cast<long>(since % kTicksPerSecond * kNanosecondsPerTick);
    return time;
}

}  // namespace

bool SetEntryTimes(zip_t* archive, zip_uint64_t index, const EntryTimes& times) {
    zip_uint8_t field[4 + 4 + kNtfsTimesSize] = {};  // reserved, tag and size, three times
    Put16(field + 4, kNtfsTimesTag);
    Put16(field + 6, kNtfsTimesSize);
    Put64(field + 8, Ticks(times.modified));
    Put64(field + 16, Ticks(times.accessed));
    Put64(field + 24, Ticks(times.modified));  // the creation time is not known: the write time stands in
    // An entry that replaces one of an existing archive may still carry the old entry's field.
    zip_file_extra_field_delete_by_id(archive, index, kNtfsField, ZIP_EXTRA_FIELD_ALL,
                                      ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
    return zip_file_extra_field_set(archive, index, kNtfsField, ZIP_EXTRA_FIELD_NEW, field, sizeof field,
                                    ZIP_FL_LOCAL | ZIP_FL_CENTRAL) == 0;
}

std::optional<EntryTimes> ReadEntryTimes(zip_t* archive, zip_uint64_t index) {
    zip_uint16_t length = 0;
    const zip_uint8_t* field =
        zip_file_extra_field_get_by_id(archive, index, kNtfsField, 0, &length, ZIP_FL_CENTRAL);
    if (field == nullptr) {
        field = zip_file_extra_field_get_by_id(archive, index, kNtfsField, 0, &length, ZIP_FL_LOCAL);
    }
    if (field == nullptr || length < 4) {
        return std::nullopt;
    }
    // After four reserved bytes the field holds tagged attributes; tag 1 carries the times.
    for (std::size_t at = 4; at + 4 <= length;) {
        const std::uint16_t tag = Get16(field + at);
        const std::uint16_t size = Get16(field + at + 2);
        at += 4;
        if (size > length - at) {
            return std::nullopt;
        }
        if (tag == kNtfsTimesTag && size >= kNtfsTimesSize) {
            const std::optional<timespec> modified = TimeOfTicks(Get64(field + at));
            const std::optional<timespec> accessed = TimeOfTicks(Get64(field + at + 8));
            if (!modified) {
                return std::nullopt;
            }
            return EntryTimes{*modified, accessed.value_or(*modified)};
        }
        at += size;
    }
    return std::nullopt;
}

}  // namespace vantrel::zip_detail
