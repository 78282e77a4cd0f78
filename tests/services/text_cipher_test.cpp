/*
 * Tests the text ciphers. AesEncryptText and AesDecryptText turn bytes into upper-case hex: a
 * 16-digit length header followed by whole enciphered 16-byte blocks, with a selector choosing a
 * 16, 24 or 32-byte key. WordKeyEncryptText and WordKeyDecryptText scramble bytes one by one with
 * a 16-bit key that advances with each cipher byte. The tests pin down known answers, sizes, error
 * messages and key handling, along with HexToBytes, BytesToHex and a file decryption that replaces
 * its destination whole.
 */
#include "services/text_cipher.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "services/service_error.h"
#include "support/temp_dir.h"

namespace vantrel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The bytes 00 01 02 ... count-1, the key pattern of the published AES known answers.
std::string CountingBytes(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

// Returns the message of the ServiceError the call throws, or "(no error)" when it returns
// normally. Any other exception passes through.
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ServiceError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(AesTextCipher, MatchesPublishedKnownAnswersForEveryKeySize) {
    struct Case {
        int selector;
        int keyBytes;
        const char* cipherBlock;
    };
    // Selectors 0, 1 and 2 pick keys of 16, 24 and 32 bytes, each key counting 00 01 02 and
    // upward.
    const Case cases[] = {
        {0, 16, "69C4E0D86A7B0430D8CDB78070B4C55A"},
        {1, 24, "DDA97CA4864CDFE06EAF70A0EC0D7191"},
        {2, 32, "8EA2B7CA516745BFEAFC49904B496089"},
    };
    const std::string plain = HexToBytes("00112233445566778899AABBCCDDEEFF");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        const std::string key = CountingBytes(c.keyBytes);
        const std::string hex = AesEncryptText(plain, key, c.selector);
        // One plain block gives the header 1000000000000000, the count 16 as eight little-endian
        // bytes in hex, followed by one cipher block.
        EXPECT_EQ(hex, std::string("1000000000000000") + c.cipherBlock);
        // The 16 bytes come back with no fill, since the text filled its block exactly.
        EXPECT_EQ(AesDecryptText(hex, key, c.selector), plain);
    }
}

TEST(AesTextCipher, HexLengthFollowsWholeBlocks) {
    // Pairs of plain length and hex length. The header is 16 digits and each started block adds
    // 32, so 0 gives 16, 5 and 16 give 48, and 17 needs two blocks for 16+64 = 80.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 16}, {5, 48}, {16, 48}, {17, 80}};
    for (const auto& [plainBytes, hexDigits] : cases) {
        EXPECT_EQ(AesEncryptText(std::string(plainBytes, 'x'), TextCipherKey, 0).size(), hexDigits)
            << plainBytes;
    }
    // Empty text gives the header alone, all zeros.
    EXPECT_EQ(AesEncryptText("", TextCipherKey, 0), "0000000000000000");
}

TEST(AesTextCipher, ShortTextComesBackWithZeroFillOfItsBlock) {
    const std::string hex = AesEncryptText("abcde", TextCipherKey, 0);
    EXPECT_EQ(hex.substr(0, 16), "0500000000000000");
    // The length header does not cut the output: the five bytes come back followed by the eleven
    // zero bytes that filled their block.
    EXPECT_EQ(AesDecryptText(hex, TextCipherKey, 0), std::string("abcde") + std::string(11, '\0'));
}

TEST(AesTextCipher, MalformedCipherTextRaisesNamedErrors) {
    const std::string empty = AesEncryptText("", TextCipherKey, 0);
    const std::string valid = AesEncryptText("abcde", TextCipherKey, 0);
    struct Case {
        std::string hex;
        std::string message;
    };
    // A header with no block, and text two digits short of a whole block, both give
    // InvalidBufferSizeError. A header shorter than 16 digits, or none at all, gives
    // StreamReadError.
    const Case cases[] = {
        {empty, std::string(InvalidBufferSizeError)},
        {valid.substr(0, valid.size() - 2), std::string(InvalidBufferSizeError)},
        {"00000000000000", std::string(StreamReadError)},
        {"", std::string(StreamReadError)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { AesDecryptText(c.hex, TextCipherKey, 0); }), c.message) << c.hex;
    }
    // A header followed by non-hex digits fails with a message that quotes the bad text.
    EXPECT_NE(ErrorOf([&] { AesDecryptText("0500000000000000ZZ", TextCipherKey, 0); }).find("ZZ"),
              std::string::npos);
}

TEST(AesTextCipher, EqualBlocksGiveEqualCipherBlocks) {
    const std::string block = "0123456789abcdef";
    const std::string hex = AesEncryptText(block + block, TextCipherKey, 0);
    ASSERT_EQ(hex.size(), 16u + 64u);
    // Each block is expected to be enciphered on its own, so digits 16 to 47 equal digits 48 to
    // 79.
    EXPECT_EQ(hex.substr(16, 32), hex.substr(48, 32));
}

TEST(AesTextCipher, KeyIsCutToTheSelectedSizeAndPaddedWithZeros) {
    const std::string plain = "paper password";
    // Selector 0 uses only the first 16 key bytes, so keys that differ from the 17th byte on give
    // the same text. Selector 1 uses 24 bytes and sees the difference.
    EXPECT_EQ(AesEncryptText(plain, "0123456789abcdefXYZ", 0),
              AesEncryptText(plain, "0123456789abcdefUVW", 0));
    EXPECT_NE(AesEncryptText(plain, "0123456789abcdefXYZ", 1),
              AesEncryptText(plain, "0123456789abcdefUVW", 1));
    // A short key is filled out with zero bytes, so "short" acts like "short" followed by explicit
    // zeros.
    EXPECT_EQ(AesEncryptText(plain, "short", 0), AesEncryptText(plain, std::string("short\0\0", 7), 0));
}

TEST(AesTextCipher, LowerCaseHexDecryptsAlike) {
    const std::string hex = AesEncryptText("Question text", TextCipherKey, 0);
    std::string lower = hex;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Guards that the hex holds letters at all, so lower-casing really changed it.
    ASSERT_NE(lower, hex);
    EXPECT_EQ(AesDecryptText(lower, TextCipherKey, 0), AesDecryptText(hex, TextCipherKey, 0));
}

TEST(AesTextCipher, UnknownKeySizeSkipsTheBlockStep) {
    // Selector 3 matches no key size. Encryption yields only the length header for the three
    // bytes, and decryption returns empty text.
    EXPECT_EQ(AesEncryptText("abc", TextCipherKey, 3), "0300000000000000");
    EXPECT_EQ(AesDecryptText(AesEncryptText("abc", TextCipherKey, 0), TextCipherKey, 3), "");
}

TEST(HexText, ConvertsBothWays) {
    EXPECT_EQ(BytesToHex(std::string("\x00\x7F\xAB\xFF", 4)), "007FABFF");
    EXPECT_EQ(HexToBytes("007fAbFF"), std::string("\x00\x7F\xAB\xFF", 4));
    // An odd final digit becomes a byte of its own: "41A" gives 0x41 then 0x0A.
    EXPECT_EQ(HexToBytes("41A"), std::string("A\x0A"));
    EXPECT_EQ(HexToBytes(""), "");
    // Each input holds a character that is not a hex digit, such as the x of a 0x prefix or a
    // leading blank.
    for (const char* bad : {"4G", "G", "0x41", " 41"}) {
        EXPECT_THROW(HexToBytes(bad), ServiceError) << bad;
    }
}

TEST(WordKeyCipher, AdvancesTheKeyWithTheCipherByte) {
    // Worked by hand from the start key 35610 (0x8B1A):
    // 'A' ^ 0x8B = 0xCA; K = (35610 + 0xCA) * 37354 + 19907 mod 65536 = 0x502B;
    // 'B' ^ 0x50 = 0x12; K = 0x3285; 'C' ^ 0x32 = 0x71.
    ASSERT_EQ(ConfigStartKey(), 35610);
    EXPECT_EQ(WordKeyEncryptText("ABC", ConfigStartKey()), "\xCA\x12\x71");
    EXPECT_EQ(WordKeyDecryptText("\xCA\x12\x71", ConfigStartKey()), "ABC");
}

TEST(WordKeyCipher, RoundTripsEveryByte) {
    std::string text;
    for (int i = 0; i < 512; ++i) {
        // 7 is odd, so i*7 modulo 256 runs through every byte value, twice over the 512 steps.
        text += static_cast<char>(i * 7);
    }
    const std::string scrambled = WordKeyEncryptText(text, MarkCipherKey);
    EXPECT_EQ(scrambled.size(), text.size());
    // The size is unchanged but the content differs: the cipher maps byte for byte.
    EXPECT_NE(scrambled, text);
    EXPECT_EQ(WordKeyDecryptText(scrambled, MarkCipherKey), text);
}

TEST(WordKeyCipher, DecryptsFilesAndReplacesTheDestinationWhole) {
    TempDir dir;
    const std::string plain = "[examenv]\r\ny=secret\r\n";
    WriteFile(dir / "conf.ini", WordKeyEncryptText(plain, ConfigStartKey()));
    WriteFile(dir / "empty.ini", "");
    // plain.ini starts longer than either result, so any leftover tail would show in the checks
    // below.
    WriteFile(dir / "plain.ini", "old and longer content that must go entirely");

    WordKeyDecryptFile(dir / "conf.ini", dir / "plain.ini", ConfigStartKey());
    EXPECT_EQ(ReadFile(dir / "plain.ini"), plain);
    // An empty source empties the destination rather than leaving it alone.
    WordKeyDecryptFile(dir / "empty.ini", dir / "plain.ini", ConfigStartKey());
    EXPECT_EQ(ReadFile(dir / "plain.ini"), "");

    const std::string error =
        ErrorOf([&] { WordKeyDecryptFile(dir / "missing.ini", dir / "out.ini", ConfigStartKey()); });
    // The error for a missing source names that file.
    EXPECT_NE(error.find("missing.ini"), std::string::npos) << error;
    // A missing destination folder fails rather than being created.
    EXPECT_THROW(WordKeyDecryptFile(dir / "conf.ini", dir / "no-folder" / "out.ini", ConfigStartKey()),
                 ServiceError);

    // Only the three files written above remain: no temporary file, no destination of a failed call.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 3);
}

}  // namespace
}  // namespace vantrel
