#include "prepare/enrolment_csv.h"

#include <algorithm>
#include <map>

#include "services/file_io.h"
#include "services/service_error.h"
#include "services/text_encoding.h"

namespace vantrel::prepare {

namespace {

struct CsvRow {
    int line = 0;  // line of the file the row starts on
    std::vector<std::string> fields;
};

[[noreturn]] void Fail(const std::string& origin, int line, const std::string& what) {
    throw PrepareError(origin + ":" + std::to_string(line) + ": " + what);
}

std::string Trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    auto first = std::find_if_not(text.begin(), text.end(), blank);
    // base() of the reverse iterator points just past the last non-blank character. For an
    // all-blank text, first is end and last is begin, so the result is empty.
    auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Comma wins over semicolon and semicolon over tab: "准考证号;姓名" gives ';', and a first line with
// none of them gives ','.
char SeparatorOf(std::string_view text) {
    const std::string_view firstLine = text.substr(0, text.find('\n'));
    if (firstLine.find(',') != std::string_view::npos) {
        return ',';
    }
    if (firstLine.find(';') != std::string_view::npos) {
        return ';';
    }
    return firstLine.find('\t') != std::string_view::npos ? '\t' : ',';
}

// Splits the text into rows of fields: quoted fields may hold separators, line breaks and doubled quotes.
std::vector<CsvRow> SplitRows(std::string_view text, const std::string& origin) {
    const char separator = SeparatorOf(text);
    std::vector<CsvRow> rows;
    CsvRow row{1, {}};
    std::string field;
    int line = 1;
    bool quoted = false;
    int quoteLine = 0;
    auto endRow = [&] {
        row.fields.push_back(Trimmed(field));
        field.clear();
        rows.push_back(std::move(row));
        row = CsvRow{line, {}};
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character and does not end the
            // field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Line breaks inside quotes are counted too, so later rows and errors report the
                // real file line.
                line += c == '\n' ? 1 : 0;
                field += c;
            }
        } else if (c == '"' && Trimmed(field).empty()) {
            field.clear();
            quoted = true;
            quoteLine = line;
        } else if (c == separator) {
            row.fields.push_back(Trimmed(field));
            field.clear();
        } else if (c == '\n') {
            ++line;
            endRow();
        } else {
            field += c;
        }
    }
    // Reported at the line where the open quote began, not at the end of the file.
    if (quoted) {
        Fail(origin, quoteLine, "a quoted field is not closed");
    }
    // Ends a last row that has no trailing newline; after a final newline both are empty and no
    // extra row is added.
    if (!field.empty() || !row.fields.empty()) {
        endRow();
    }
    return rows;
}

bool IsBlankRow(const CsvRow& row) {
    return std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& f) { return f.empty(); });
}

bool HasDigit(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The BOM is stripped before the text goes to the encoding check. The text is split with a
// separator taken from its first line, and blank rows are skipped. A first row with no digit in
// its first field counts as a header. Every other row must carry a ticket number and a name, and
// each ticket number may appear only once. Each error names origin and line.
std::vector<Examinee> ParseEnrolmentCsv(std::string_view bytes, const std::string& origin) {
    // Removing the UTF-8 BOM first keeps it out of the first ticket number.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    std::string text;
    try {
        text = Utf8FromUtf8OrGbk(bytes);
    } catch (const ServiceError& e) {
        throw PrepareError(origin + ": " + e.what());
    }
    std::vector<Examinee> examinees;
    std::map<std::string, int> lineOfTicket;
    bool firstRow = true;
    for (const CsvRow& row : SplitRows(text, origin)) {
        if (IsBlankRow(row)) {
            continue;
        }
        // Only the first non-blank row can be a header. fields is never empty, because endRow
        // always pushes a field.
        const bool header = firstRow && !HasDigit(row.fields.front());
        firstRow = false;
        if (header) {
            continue;
        }
        if (row.fields.size() < 2) {
            Fail(origin, row.line, "a row needs a ticket number and a name");
        }
        Examinee examinee;
        examinee.line = row.line;
        examinee.ticket = row.fields[0];
        examinee.name = row.fields[1];
        if (examinee.ticket.empty()) {
            Fail(origin, row.line, "the ticket number is empty");
        }
        if (examinee.name.empty()) {
            Fail(origin, row.line, "ticket number " + examinee.ticket + " has no name");
        }
        // emplace fails on a repeated ticket and returns the earlier entry, whose line goes into
        // the message.
        const auto [known, added] = lineOfTicket.emplace(examinee.ticket, row.line);
        if (!added) {
            Fail(origin, row.line,
                 "ticket number " + examinee.ticket + " is listed twice (first on line " +
                     std::to_string(known->second) + ")");
        }
        examinees.push_back(std::move(examinee));
    }
    // A file holding only a header or blank rows is also rejected here.
    if (examinees.empty()) {
        throw PrepareError(origin + ": the enrolment list holds no examinee");
    }
    return examinees;
}

std::vector<Examinee> ReadEnrolmentCsv(const std::filesystem::path& file) {
    std::string bytes;
    try {
        bytes = ReadWholeFile(file);
    } catch (const ServiceError&) {
        throw PrepareError(file.string() + ": cannot read the enrolment list");
    }
    return ParseEnrolmentCsv(bytes, file.string());
}

}  // namespace vantrel::prepare
