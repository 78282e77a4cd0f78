#pragma once

#include <optional>
#include <string>

namespace vantrel::app {

// A stored paper password as the client compares it: deciphered when the paper is enciphered, trimmed of
// characters with codes 0 to 32, upper-cased. Empty when the stored value cannot be deciphered (such a row
// never matches).
std::optional<std::string> ComparablePaperPassword(const std::string& stored, int encryptFlag);

// The stored password matches the typed one: the stored value as above, the typed value upper-cased but
// not trimmed.
bool PaperPasswordMatches(const std::string& stored, int encryptFlag, const std::string& typed);

}  // namespace vantrel::app
