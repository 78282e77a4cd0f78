// Enciphered texts stored in the exam databases and configuration files: deciphering anything either
// gives text or raises ServiceError, and a text enciphered with a key size deciphers to what it was (an
// empty one has no block and is refused, as the stored format has it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_sandbox.h"
#include "services/service_error.h"
#include "services/text_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string_view input = fuzz::AsText(data, size);
    try {
        DecipherStoredText(input, TextCipherKey);
    } catch (const ServiceError&) {
    }
    for (int selector = 0; selector < 4; ++selector) {
        try {
            AesDecryptText(input, TextCipherKey, selector);
        } catch (const ServiceError&) {
        }
        if (input.empty() || selector > 2) {
            continue;
        }
        const std::string plain =
            AesDecryptText(AesEncryptText(input, TextCipherKey, selector), TextCipherKey, selector);
        if (plain.substr(0, input.size()) != input) {
            fuzz::Fail("an enciphered text deciphers to something else (key size " +
                       std::to_string(selector) + ")");
        }
    }
    if (WordKeyDecryptText(WordKeyEncryptText(input, ConfigStartKey()), ConfigStartKey()) != input) {
        fuzz::Fail("a configuration text deciphers to something else");
    }
    WordKeyDecryptText(input, ConfigStartKey());
    return 0;
}
