#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

// True when bytes start with the signature of an OLE2 compound file.
bool IsCompoundFile(std::string_view bytes);

// The compound file with Comments and Keywords of its SummaryInformation property set replaced (the set
// is made when the file has none). The other properties of the set are kept; every other stream and
// storage is copied unchanged, with the class ids of the storages. Raises PlatformError when the file
// cannot be read, or when the library reports any problem while writing it.
std::string WithCompoundSummary(std::string_view document, const std::string& comments,
                                const std::string& keywords);

// Comments of the SummaryInformation property set; empty when there is none. Raises PlatformError.
std::string CompoundComments(std::string_view document);

}  // namespace vantrel::platform
