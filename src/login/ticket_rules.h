#pragma once

// What the login window takes as a ticket number and an enrolled name. The room's preparation checks its
// enrolment list by the same rules, so that every enrolled examinee can log in. Kept free of Qt and of any
// library so that the preparation tool uses it as it stands.

#include <string>
#include <string_view>

#include "services/string_utils.h"
#include "services/text_encoding.h"

namespace vantrel::login {

// Characters a ticket number must not hold: it names files and folders of the answer package.
inline constexpr std::string_view ForbiddenTicketChars = "\\/?*\"><|:_";

// The login's fields take at most this many characters (UTF-16 units, as the fields count them).
inline constexpr int LoginFieldMaxLength = 20;

inline bool HasForbiddenTicketChar(std::string_view ticket) {
    return ticket.find_first_of(ForbiddenTicketChars) != std::string_view::npos;
}

namespace ticket_detail {

// UTF-16 units of valid UTF-8 text: characters beyond U+FFFF take two.
inline int Utf16Length(std::string_view text) {
    int units = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

// What no field of the login window can hold: text that is not UTF-8, control characters (a NUL among
// them), more characters than the field takes. Empty when the text fits.
inline std::string FieldFault(std::string_view text) {
    if (!IsValidUtf8(text)) {
        return "is not valid UTF-8 text";
    }
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return "holds a control character (code " + std::to_string(byte) + "), which cannot be typed";
        }
    }
    if (Utf16Length(text) > LoginFieldMaxLength) {
        return "is longer than the " + std::to_string(LoginFieldMaxLength) +
               " characters the login field takes";
    }
    return {};
}

}  // namespace ticket_detail

// Why no examinee could log in with this ticket number, or empty when one can. Besides the field's limits
// and the forbidden characters: a ticket confirmed with Enter loses its spaces, so a ticket holding one is
// never found in the enrolment list.
inline std::string TicketFault(std::string_view ticket) {
    if (TrimLowChars(ticket).empty()) {
        return "is empty";
    }
    if (std::string fault = ticket_detail::FieldFault(ticket); !fault.empty()) {
        return fault;
    }
    if (ticket.find(' ') != std::string_view::npos) {
        return "holds a space, which the login removes from a ticket number";
    }
    if (HasForbiddenTicketChar(ticket)) {
        return "holds one of the characters " + std::string(ForbiddenTicketChars) +
               ", which the login refuses in a ticket number";
    }
    return {};
}

// Why the login window could not show this enrolled name as it is stored, or empty when it can.
inline std::string EnrolledNameFault(std::string_view name) {
    if (TrimLowChars(name).empty()) {
        return "is empty";
    }
    return ticket_detail::FieldFault(name);
}

}  // namespace vantrel::login
