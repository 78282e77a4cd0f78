#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

// A serialized property set stream (header, section list, sections) with every property value starting on
// a four-byte boundary, as readers require: values that end short of one are padded with zero bytes, and
// the offsets and section sizes are fixed to match. A stream that is already aligned comes back unchanged.
// Raises PlatformError when the stream is not a well-formed property set.
std::string AlignPropertySet(std::string_view stream);

}  // namespace vantrel::platform
