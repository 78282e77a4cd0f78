#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

// Key string of every caller of the string cipher.
inline constexpr std::string_view TextCipherKey = "Dorvek mz3851";
// Decimal text whose low 16 bits are the start key of the configuration-file decryption.
inline constexpr std::string_view ConfigCipherKey = "310938394";
// Start key of the mark-line scrambling.
inline constexpr std::uint16_t MarkCipherKey = 62814;

// Messages of the string cipher's failures.
inline constexpr std::string_view StreamReadError = "Stream read error";
inline constexpr std::string_view InvalidBufferSizeError = "Invalid buffer size for decryption";

// AES (FIPS-197) in ECB fashion with an 8-byte little-endian length prefix, as upper-case hex text.
// keySizeSelector: 0 = 128-bit, 1 = 192-bit, 2 = 256-bit key; any other value skips the block step.
std::string AesEncryptText(std::string_view plain, std::string_view key, int keySizeSelector);
// Returns every decrypted byte, including the zero fill of the last block. Raises ServiceError on
// malformed input.
std::string AesDecryptText(std::string_view hex, std::string_view key, int keySizeSelector);

// A text stored enciphered in the exam databases, as every reader takes it: deciphered with a 128-bit key
// and trimmed of characters with codes 0 to 32 (which removes the zero fill). Raises like AesDecryptText.
std::string DecipherStoredText(std::string_view hex, std::string_view key);

std::string BytesToHex(std::string_view bytes);
// Raises ServiceError on a pair that is not hexadecimal.
std::string HexToBytes(std::string_view hex);

// The start key taken from ConfigCipherKey.
std::uint16_t ConfigStartKey();

// Running-key byte cipher.
std::string WordKeyEncryptText(std::string_view text, std::uint16_t startKey);
std::string WordKeyDecryptText(std::string_view cipher, std::uint16_t startKey);
// Decrypts source into destination (created or replaced; written to a temporary file and renamed).
void WordKeyDecryptFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                        std::uint16_t startKey);

}  // namespace vantrel
