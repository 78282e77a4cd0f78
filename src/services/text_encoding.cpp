/*
 * Checks bytes for strict UTF-8 and converts text between UTF-8 and GBK through glibc iconv.
 * Utf8FromUtf8OrGbk returns bytes unchanged when IsValidUtf8 accepts them and converts from
 * GB18030 only otherwise, while GbkFromUtf8 always converts. Both conversions go through Convert,
 * which turns every iconv failure into a ServiceError, so callers get either a whole result or an
 * exception.
 */
#include "services/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "services/service_error.h"

namespace vantrel {

namespace {

// Converts with glibc iconv. A byte sequence that cannot be converted raises ServiceError with what,
// followed by the offset of the offending byte.
std::string Convert(std::string_view bytes, const char* from, const char* to, std::string_view what) {
    // iconv_open reports failure as (iconv_t)-1 rather than null, hence the cast comparison.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
        throw ServiceError(std::string("Text conversion from ") + from + " to " + to +
                           " is not available: " + std::strerror(errno));
    }
    std::string out(bytes.size() * 2 + 16, '\0');
    // iconv never writes through the input pointer; its signature only lacks the const.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        // iconv advances outPtr even when it stops early, so used is taken from it after every
        // call and the converted prefix survives a resize.
        used = static_cast<std::size_t>(outPtr - out.data());
        if (rc != static_cast<std::size_t>(-1)) {
            continue;
        }
        if (error == E2BIG) {
            // Doubling keeps the bytes already written, and in and inLeft still point at the
            // unconverted rest, so the next pass resumes there.
            out.resize(out.size() * 2);
            continue;
        }
        iconv_close(cd);
        if (error == EILSEQ || error == EINVAL) {
            // EINVAL means the input ends inside a multibyte sequence. Both errors report how far
            // iconv got: a 3-byte input stopped with 1 byte left gives byte 2, the offending one.
            throw ServiceError(std::string(what) + " at byte " + std::to_string(bytes.size() - inLeft));
        }
        throw ServiceError(std::string("Text conversion from ") + from + " to " + to +
                           " failed: " + std::strerror(error));
    }
    iconv_close(cd);
    out.resize(used);
    return out;
}

}  // namespace

// Walks one sequence at a time. The lead byte fixes the length (C2–DF two, E0–EF three, F0–F4
// four) and the second byte's range, and later bytes must be 80–BF. Leads C0, C1, F5–FF and stray
// continuation bytes fail, and an empty input is valid.
bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Bounds of the second byte exclude overlong forms, surrogates and values above U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            // E0 9F BF (an overlong U+07FF) fails here, while E0 A0 80 (U+0800) passes.
            if (b0 == 0xE0) {
                low = 0xA0;
            } else if (b0 == 0xED) {
                high = 0x9F;
            }
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            // F0 needs 90 or more to avoid overlong forms, and F4 at most 8F keeps values at or
            // below U+10FFFF.
            if (b0 == 0xF0) {
                low = 0x90;
            } else if (b0 == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        // A sequence cut off by the end of the input is invalid.
        if (n - i < length) {
            return false;
        }
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        if (b1 < low || b1 > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            const auto bk = static_cast<unsigned char>(bytes[i + k]);
            if (bk < 0x80 || bk > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string Utf8FromUtf8OrGbk(std::string_view bytes) {
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    // GB18030 decodes every GBK sequence and the few four-byte forms newer Windows tools may write.
    return Convert(bytes, "GB18030", "UTF-8", "Text is neither UTF-8 nor GBK: invalid byte sequence");
}

std::string GbkFromUtf8(std::string_view text) {
    return Convert(text, "UTF-8", "GBK",
                   "Text is not valid UTF-8 or holds a character that GBK cannot represent");
}

}  // namespace vantrel
