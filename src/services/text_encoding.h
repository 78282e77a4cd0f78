#pragma once

#include <string>
#include <string_view>

namespace vantrel {

bool IsValidUtf8(std::string_view bytes);
// Bytes that are valid UTF-8 are returned as they are; others are read as GBK (glibc iconv).
std::string Utf8FromUtf8OrGbk(std::string_view bytes);
// UTF-8 to GBK, for files that Windows tools of the room read. Raises ServiceError when not representable.
std::string GbkFromUtf8(std::string_view text);

}  // namespace vantrel
