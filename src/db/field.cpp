/*
 * Converts the Value a Field points at into the type a caller asks for. A Null reads as 0, 0.0 or
 * false. Text is trimmed of spaces and tabs and parsed with ParseNumber. A value that does not fit
 * the requested type raises DbError through NotA, which names the field and quotes the value.
 * SaveToFile writes the value's text form through a temporary file and renames it over the target.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "db/ascii_case.h"
#include "db/db_error.h"
#include "db/query.h"
#include "db/value_text.h"

namespace vantrel::db {

namespace {

// Only spaces and tabs are removed; a newline stays and is handed to ParseNumber unchanged.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Marked noreturn, so the converters can call it on a bad value and continue as if the value were
// good.
[[noreturn]] void NotA(std::string_view name, const Value& value, std::string_view what) {
    throw DbError("field \"" + std::string(name) + "\" holds \"" + ValueToText(value) + "\", which is not " +
                  std::string(what));
}

// Writes all bytes to fd; false (errno set) on failure.
bool WriteAll(int fd, std::string_view bytes) {
    // write may take fewer bytes than asked, so the loop advances past what was written and
    // retries the rest; an interrupted call (EINTR) is simply repeated.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool Field::IsNull() const {
    return std::holds_alternative<Null>(*value_);
}

std::string Field::AsString() const {
    return ValueToText(*value_);
}

// Reals are rounded to the nearest whole number (2.7 gives 3) and always count as whole. An int64,
// a text or any other value goes through its text form and ParseNumber, so "3000000000" parses but
// then fails the 32-bit range check.
std::int32_t Field::AsInteger() const {
    if (IsNull()) {
        return 0;
    }
    std::optional<Number> number;
    if (const auto* real = std::get_if<double>(value_)) {
        // The 9e18 bound is below the int64 maximum (about 9.22e18), so llround cannot overflow;
        // NaN, infinities and larger reals are left without a number and raise.
        if (std::isfinite(*real) && std::abs(*real) < 9e18) {
            number = Number{true, std::llround(*real), *real};
        }
    } else {
        // An empty or blank text reads as 0, like a Null; other text must be a whole number.
        const std::string text = ValueToText(*value_);
        const std::string_view trimmed = TrimBlanks(text);
        number = trimmed.empty() ? Number{true, 0, 0} : ParseNumber(trimmed);
    }
    if (!number || !number->integral) {
        NotA(name_, *value_, "a whole number");
    }
    if (number->integer < std::numeric_limits<std::int32_t>::min() ||
        number->integer > std::numeric_limits<std::int32_t>::max()) {
        NotA(name_, *value_, "a 32-bit whole number");
    }
    return static_cast<std::int32_t>(number->integer);
}

// Reals and integers are returned unchanged; text is parsed and its real part used, so "45000.5"
// gives 45000.5 and blank text gives 0.
double Field::AsDateTime() const {
    if (IsNull()) {
        return 0;
    }
    if (const auto* real = std::get_if<double>(value_)) {
        return *real;
    }
    if (const auto* integer = std::get_if<std::int64_t>(value_)) {
        return static_cast<double>(*integer);
    }
    const std::string text = ValueToText(*value_);
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty()) {
        return 0;
    }
    const auto number = ParseNumber(trimmed);
    if (!number) {
        NotA(name_, *value_, "a date-time");
    }
    return number->real;
}

// Text accepts true/yes and false/no in any ASCII case; other text must be numeric, so "0.0" is
// false, "2" is true and "maybe" raises.
bool Field::AsBoolean() const {
    if (IsNull()) {
        return false;
    }
    if (const auto* integer = std::get_if<std::int64_t>(value_)) {
        return *integer != 0;
    }
    if (const auto* real = std::get_if<double>(value_)) {
        return *real != 0;
    }
    const std::string text = ValueToText(*value_);
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty() || EqualsIgnoringCase(trimmed, "false") || EqualsIgnoringCase(trimmed, "no")) {
        return false;
    }
    if (EqualsIgnoringCase(trimmed, "true") || EqualsIgnoringCase(trimmed, "yes")) {
        return true;
    }
    const auto number = ParseNumber(trimmed);
    if (!number) {
        NotA(name_, *value_, "a yes/no value");
    }
    return number->real != 0;
}

// Returns a reference to the stored value, not a copy.
const Value& Field::AsVariant() const {
    return *value_;
}

void Field::SaveToFile(const std::filesystem::path& file) const {
    // Written beside the target and renamed over it, so that the file is either the old one or complete.
    const auto fail = [&](int error) {
        throw DbError("cannot write field \"" + std::string(name_) + "\" to " + file.string() + ": " +
                      std::strerror(error));
    };
    // The counter is shared by every field and thread and is atomic, so saves running at the same
    // time in one process get distinct names; the pid keeps processes apart.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    // O_EXCL makes the open fail if the name already exists; on EEXIST the next number is tried,
    // up to 100 times, while any other error stops at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = file.string() + ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        fail(errno);
    }
    const bool written = WriteAll(fd, ValueToText(*value_)) && ::fsync(fd) == 0;
    // errno is captured before close, which could overwrite it.
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        // If the write and sync succeeded, the failure came from close, so close's errno is
        // reported.
        const int error = written ? errno : writeError;
        ::unlink(temp.c_str());
        fail(error);
    }
    // The rename swaps the target in one step; on failure the temporary file is removed so it does
    // not linger.
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        fail(error);
    }
}

}  // namespace vantrel::db
