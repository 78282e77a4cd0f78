/*
 * Turns a stored paper password into the form that is compared with what the examinee typed, and
 * performs that comparison.
 */
#include "paper/paper_password.h"

#include "services/service_error.h"
#include "services/string_utils.h"
#include "services/text_cipher.h"

namespace vantrel::app {

std::optional<std::string> ComparablePaperPassword(const std::string& stored, int encryptFlag) {
    // Only flag 1 means enciphered; any other value (0, 2, -1) is taken as plain text, trimmed and
    // upper-cased. Deciphered text is not trimmed.
    if (encryptFlag != 1) {
        return UpperCase(TrimLowChars(stored));
    }
    try {
        return UpperCase(DecipherStoredText(stored, TextCipherKey));
    } catch (const ServiceError&) {
        return std::nullopt;
    }
}

bool PaperPasswordMatches(const std::string& stored, int encryptFlag, const std::string& typed) {
    auto candidate = ComparablePaperPassword(stored, encryptFlag);
    // A value that cannot be deciphered never matches, not even an empty typed password.
    return candidate && *candidate == UpperCase(typed);
}

}  // namespace vantrel::app
