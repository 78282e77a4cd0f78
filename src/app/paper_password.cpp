/*
 * Decides whether a typed paper password matches the stored one: a value stored encrypted (flag 1)
 * is deciphered first, then the stored side is trimmed and upper-cased and compared with the
 * upper-cased typed text.
 */
#include "app/paper_password.h"

#include "services/service_error.h"
#include "services/string_utils.h"
#include "services/text_cipher.h"

namespace vantrel::app {

std::optional<std::string> ComparablePaperPassword(const std::string& stored, int encryptFlag) {
    std::string value = stored;
    if (encryptFlag == 1) {
        try {
            value = AesDecryptText(stored, TextCipherKey, 0);
        } catch (const ServiceError&) {
            // A stored value that cannot be deciphered has no comparable form, so it never
            // matches.
            return std::nullopt;
        }
    }
    return UpperCase(TrimLowChars(value));
}

bool PaperPasswordMatches(const std::string& stored, int encryptFlag, const std::string& typed) {
    auto candidate = ComparablePaperPassword(stored, encryptFlag);
    return candidate && *candidate == UpperCase(typed);
}

}  // namespace vantrel::app
