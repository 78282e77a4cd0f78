/*
 * Turns text into hex-coded AES-ECB ciphertext and back, and applies a 16-bit rolling-key byte
 * cipher to texts and files. AesEncryptText writes an 8-byte little-endian length and zero-pads
 * the text to whole 16-byte blocks. It encrypts them through AesBlocks and hex-codes the whole
 * buffer. AesDecryptText reverses this with HexToBytes and skips the prefix. The key-size selector
 * picks AES-128, -192 or -256. The word-key functions chain each ciphertext byte into the next
 * key, so decryption must start from the same key and run over the bytes in order.
 */
#include "services/text_cipher.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "services/file_io.h"
#include "services/service_error.h"
#include "services/string_utils.h"

namespace vantrel {

namespace {

// Both the padding in AesEncryptText and the size check in AesDecryptText are measured in this
// block length.
constexpr std::size_t BlockSize = 16;
// Holds the plain length, least significant byte first, ahead of the blocks.
constexpr std::size_t LengthPrefixSize = 8;
constexpr std::uint32_t WordKeyMultiplier = 37354;
constexpr std::uint32_t WordKeyAddend = 19907;

// The AES variant of a key-size selector, or null for a selector that skips the block step.
const EVP_CIPHER* AesCipherFor(int keySizeSelector) {
    switch (keySizeSelector) {
        case 0:
            return EVP_aes_128_ecb();
        case 1:
            return EVP_aes_192_ecb();
        case 2:
            return EVP_aes_256_ecb();
        default:
            return nullptr;
    }
}

// The key string copied into a zero-filled buffer of the cipher's key size: short keys are padded, long
// ones cut.
std::string AesKeyBytes(const EVP_CIPHER* cipher, std::string_view key) {
    // For AES-128 the buffer is 16 bytes. A 5-byte key is followed by 11 zero bytes, and a 20-byte
    // key loses its last 4.
    std::string bytes(static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher)), '\0');
    std::copy_n(key.begin(), std::min(bytes.size(), key.size()), bytes.begin());
    return bytes;
}

// Runs every 16-byte block of data through the cipher on its own (ECB, no library padding).
std::string AesBlocks(const EVP_CIPHER* cipher, std::string_view key, std::string_view data, bool encrypt) {
    const std::string keyBytes = AesKeyBytes(cipher, key);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    // Padding is turned off, so the library neither adds nor strips a padding block. Callers pass
    // whole blocks, which is why written must equal count.
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(keyBytes.data()),
                          nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        throw ServiceError("AES cipher could not be set up");
    }
    std::string out(data.size(), '\0');
    // The length argument of the library is an int: feed large texts in slices of whole blocks.
    constexpr std::size_t Slice = std::size_t{1} << 20;
    // Slice is a multiple of 16, so no block straddles two update calls.
    for (std::size_t done = 0; done < data.size(); done += Slice) {
        const std::size_t count = std::min(Slice, data.size() - done);
        int written = 0;
        if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + done), &written,
                             reinterpret_cast<const unsigned char*>(data.data() + done),
                             static_cast<int>(count)) != 1 ||
            static_cast<std::size_t>(written) != count) {
            throw ServiceError("AES block step failed");
        }
    }
    return out;
}

// Quotes bad hex input inside error text. Printable ASCII stays as it is, and any other byte
// becomes \xNN, so control bytes cannot garble the message.
std::string Printable(std::string_view chars) {
    std::string out;
    for (char c : chars) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

void AdvanceWordKey(std::uint16_t& key, unsigned char cipherByte) {
    // The sum is computed in 32 bits and cut to 16 bits when stored. It depends on the ciphertext
    // byte, so the encryptor and the decryptor advance the key identically.
    key = static_cast<std::uint16_t>((key + cipherByte) * WordKeyMultiplier + WordKeyAddend);
}

}  // namespace

std::string AesEncryptText(std::string_view plain, std::string_view key, int keySizeSelector) {
    std::string buffer(LengthPrefixSize, '\0');
    const std::uint64_t length = plain.size();
    // A 20-byte text gives the prefix 14 00 00 00 00 00 00 00.
    for (std::size_t i = 0; i < LengthPrefixSize; ++i) {
        buffer[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    // An empty text or an unknown selector yields just the 16 hex digits of the prefix.
    if (const EVP_CIPHER* cipher = AesCipherFor(keySizeSelector); cipher != nullptr && !plain.empty()) {
        std::string padded(plain);
        // Rounds up to the next multiple of 16: 20 bytes become 32, and 16 stay 16.
        padded.resize((plain.size() + BlockSize - 1) / BlockSize * BlockSize, '\0');
        buffer += AesBlocks(cipher, key, padded, true);
    }
    return BytesToHex(buffer);
}

std::string AesDecryptText(std::string_view hex, std::string_view key, int keySizeSelector) {
    const std::string bytes = HexToBytes(hex);
    if (bytes.size() < LengthPrefixSize) {
        throw ServiceError(std::string(StreamReadError));
    }
    // The length prefix is not needed: the plain text comes back with the zero fill of its last block.
    const EVP_CIPHER* cipher = AesCipherFor(keySizeSelector);
    // An unknown selector gives an empty text, just as the encryptor writes no blocks for it.
    if (cipher == nullptr) {
        return {};
    }
    // A text with no block at all is as malformed as one with a partial block.
    const std::string_view blocks = std::string_view(bytes).substr(LengthPrefixSize);
    if (blocks.empty() || blocks.size() % BlockSize != 0) {
        throw ServiceError(std::string(InvalidBufferSizeError));
    }
    return AesBlocks(cipher, key, blocks, false);
}

std::string DecipherStoredText(std::string_view hex, std::string_view key) {
    // Always AES-128. Trimming removes the zero fill that decryption leaves on the last block.
    return TrimLowChars(AesDecryptText(hex, key, 0));
}

std::string BytesToHex(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Digits are upper case: the byte 0xA7 becomes "A7".
        hex += Digits[byte >> 4];
        hex += Digits[byte & 0x0F];
    }
    return hex;
}

std::string HexToBytes(std::string_view hex) {
    std::string bytes;
    bytes.reserve((hex.size() + 1) / 2);
    // For "ABC" the pairs are "AB" and "C", which give the bytes 0xAB and 0x0C.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // A lone last digit stands for a one-digit number.
        const std::string_view pair = hex.substr(i, 2);
        int value = 0;
        for (char c : pair) {
            const int digit = HexDigitValue(c);
            if (digit < 0) {
                throw ServiceError("Invalid hexadecimal text: \"" + Printable(pair) + "\" at position " +
                                   std::to_string(i) + " is not a hexadecimal number");
            }
            value = value * 16 + digit;
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

std::uint16_t ConfigStartKey() {
    std::uint64_t value = 0;
    // from_chars reads leading decimal digits and leaves value at 0 when none can be read. Only
    // the low 16 bits are kept, so 70000 gives 4464.
    std::from_chars(ConfigCipherKey.data(), ConfigCipherKey.data() + ConfigCipherKey.size(), value);
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

std::string WordKeyEncryptText(std::string_view text, std::uint16_t startKey) {
    std::string out(text.size(), '\0');
    std::uint16_t key = startKey;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each byte is XORed with the key's high byte. For key 0x1234 and 'A' (0x41), 0x41 ^ 0x12
        // gives 0x53.
        const auto cipherByte = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ (key >> 8));
        out[i] = static_cast<char>(cipherByte);
        AdvanceWordKey(key, cipherByte);
    }
    return out;
}

std::string WordKeyDecryptText(std::string_view cipher, std::uint16_t startKey) {
    std::string out(cipher.size(), '\0');
    std::uint16_t key = startKey;
    for (std::size_t i = 0; i < cipher.size(); ++i) {
        const auto cipherByte = static_cast<unsigned char>(cipher[i]);
        // The key advances on the ciphertext byte just read, which is the byte the encryptor
        // advanced on, so both sides walk the same key sequence.
        out[i] = static_cast<char>(cipherByte ^ (key >> 8));
        AdvanceWordKey(key, cipherByte);
    }
    return out;
}

void WordKeyDecryptFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                        std::uint16_t startKey) {
    // The whole source is held in memory and decrypted from startKey. The result is then written
    // over destination.
    WriteFileReplacing(destination, WordKeyDecryptText(ReadWholeFile(source), startKey), true);
}

}  // namespace vantrel
