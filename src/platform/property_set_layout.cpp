/*
 * Rewrites a serialized property set so that every section and every property value starts on a
 * four-byte boundary. AlignPropertySet copies the header and the section list, then appends the
 * sections in stream order through AlignSection, patching each section's offset. AlignSection
 * copies each value into a zero-padded slot and rewrites the section size and the offset table.
 * All integers are little-endian 32-bit; bounds-checked reads raise PlatformError.
 */
#include "platform/property_set_layout.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/platform_error.h"

namespace vantrel::platform {
namespace {

constexpr std::size_t HeaderSize = 28;        // byte order, version, system, class id, section count
constexpr std::size_t SectionEntrySize = 20;  // format id and offset
// Caps the section count read from the stream before it sizes the section list.
constexpr std::size_t MaxSections = 64;

// The first test keeps bytes.size() - at from wrapping when at lies past the end.
std::uint32_t ReadU32(std::string_view bytes, std::size_t at) {
    if (at > bytes.size() || bytes.size() - at < 4) {
        throw PlatformError("the property set is cut short");
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

void WriteU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Rounds up to a multiple of four: 5 becomes 8, 8 stays 8.
std::size_t Aligned(std::size_t size) {
    return (size + 3) & ~std::size_t{3};
}

// One section laid out again: its values in their order in the stream, each padded to four bytes.
std::string AlignSection(std::string_view section) {
    const std::uint32_t size = ReadU32(section, 0);
    const std::uint32_t count = ReadU32(section, 4);
    // The section size and property count come first, then eight bytes (id and offset) for each
    // property.
    const std::size_t tableEnd = 8 + std::size_t{count} * 8;
    if (size > section.size() || tableEnd > size) {
        throw PlatformError("a property set section has a wrong size");
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // property id, offset
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = ReadU32(section, 8 + std::size_t{i} * 8 + 4);
        // Offsets are relative to the section start and must fall after the table and inside the
        // declared size.
        if (offset < tableEnd || offset >= size) {
            throw PlatformError("a property of the set lies outside its section");
        }
        entries.emplace_back(ReadU32(section, 8 + std::size_t{i} * 8), offset);
    }
    // A value runs from its start to the next distinct start or to the section size, so any old
    // padding travels with the value before it. For example, values at 24 and 29 in a 40-byte
    // section: the 5-byte value is padded to 8, the second moves from 29 to 32, and its 11 bytes
    // are padded to 12, giving size 44.
    std::vector<std::uint32_t> starts;
    for (const auto& entry : entries) {
        starts.push_back(entry.second);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    // The table area is zero-filled here and written only after every value has its new offset.
    std::string aligned(tableEnd, '\0');
    std::map<std::uint32_t, std::uint32_t> moved;  // old offset to new offset
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::uint32_t end = i + 1 < starts.size() ? starts[i + 1] : size;
        moved[starts[i]] = static_cast<std::uint32_t>(aligned.size());
        aligned.append(section.substr(starts[i], end - starts[i]));
        aligned.resize(Aligned(aligned.size()), '\0');
    }
    WriteU32(aligned, 0, static_cast<std::uint32_t>(aligned.size()));
    WriteU32(aligned, 4, count);
    // Entries keep their table order, and entries sharing an offset map to the same new place.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        WriteU32(aligned, 8 + i * 8, entries[i].first);
        WriteU32(aligned, 8 + i * 8 + 4, moved.at(entries[i].second));
    }
    return aligned;
}

}  // namespace

// The section count sits at byte 24, after the byte order, version, system and class id.
std::string AlignPropertySet(std::string_view stream) {
    const std::uint32_t sections = ReadU32(stream, 24);
    if (sections == 0 || sections > MaxSections) {
        throw PlatformError("the property set has no usable section list");
    }
    const std::size_t tableEnd = HeaderSize + sections * SectionEntrySize;
    if (tableEnd > stream.size()) {
        throw PlatformError("the property set is cut short");
    }
    std::vector<std::pair<std::uint32_t, std::size_t>> order;  // offset, index in the section list
    for (std::size_t i = 0; i < sections; ++i) {
        const std::uint32_t offset = ReadU32(stream, HeaderSize + i * SectionEntrySize + 16);
        if (offset < tableEnd || offset >= stream.size()) {
            throw PlatformError("a section of the property set lies outside the stream");
        }
        order.emplace_back(offset, i);
    }
    // Sections are rewritten in stream order, so the first follows the section list directly.
    std::sort(order.begin(), order.end());

    std::string aligned(stream.substr(0, tableEnd));
    for (const auto& [offset, index] : order) {
        // The offset field comes after the 16-byte format id. The header plus the list is a
        // multiple of four, and so is each aligned section, so every new offset is aligned.
        WriteU32(aligned, HeaderSize + index * SectionEntrySize + 16,
                 static_cast<std::uint32_t>(aligned.size()));
        // AlignSection receives the rest of the stream and uses only its declared size.
        aligned += AlignSection(stream.substr(offset));
    }
    return aligned;
}

}  // namespace vantrel::platform
