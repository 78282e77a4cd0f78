/*
 * Provides the random draws behind a paper: random sources, shuffling of question numbers, and
 * drawing a paper from the question bank into TpaperqesNo. Every random choice goes through a
 * RandomSource, so a seeded source gives the same shuffle and draw each time. drawpaper finds the
 * exam number by password and reads the draw settings. Then, for each slot, it builds a module and
 * point filter and calls drawquestion, falling back to the module alone when the points match
 * nothing. All inserts are committed together at the end.
 */
#include "answer/paper_draw.h"

#include <chrono>
#include <random>
#include <utility>

#include "answer/transaction_scope.h"
#include "paper/paper_password.h"
#include "services/string_utils.h"

namespace vantrel::answer {

namespace {

RandomSource FromEngine(std::uint32_t seed) {
    // The engine is held through a shared_ptr, so copies of the returned function share one engine
    // and go on with a single sequence.
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](int n) {
        // Zero, one or a negative n gives 0 without touching the engine.
        if (n <= 1) {
            return 0;
        }
        std::uniform_int_distribution<int> pick(0, n - 1);
        return pick(*engine);
    };
}

// A text value of a filter: in single quotes, an inner quote doubled.
std::string QuotedFilterText(const std::string& text) {
    // Example: a'b becomes 'a''b'.
    return "'" + ReplaceAll(text, "'", "''") + "'";
}

// The identifier of a selected question as statement text: always a whole number.
std::string IdentifierText(const db::Field& field) {
    return std::to_string(field.AsInteger());
}

}  // namespace

RandomSource ClockSeededRandom() {
    // Two clocks are mixed, and the 64-bit count is folded into 32 bits by XOR-ing its halves, so
    // the seed varies in both halves.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count() ^
                     std::chrono::system_clock::now().time_since_epoch().count();
    return FromEngine(static_cast<std::uint32_t>(now) ^ static_cast<std::uint32_t>(now >> 32));
}

RandomSource SeededRandom(std::uint32_t seed) {
    return FromEngine(seed);
}

std::string picktoken(std::string_view text, std::string_view separator, int n) {
    std::string piece;
    // Example: text "a,b,c", separator ",". With n 2 the pieces go "a", then "b", and "b" is
    // returned. With n 5 the walk reaches "c", finds no separator and returns "c". With n 0 or
    // less the result is empty; with an empty separator it is the whole text.
    for (int i = 0; i < n; ++i) {
        const std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
        if (at == std::string_view::npos) {
            piece = std::string(text);
            break;
        }
        piece = std::string(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    return piece;
}

std::vector<std::string> ShuffleIdentifiers(std::vector<std::string> identifiers,
                                            const RandomSource& random) {
    // Question numbers of one paper are unique, so taking the picked piece out of the list is the same as
    // removing every occurrence of it.
    std::vector<std::string> shuffled;
    shuffled.reserve(identifiers.size());
    while (!identifiers.empty()) {
        const int m = static_cast<int>(identifiers.size());
        // Example with m 3: draws 0, 1, 2, 3 pick indices 0, 0, 1, 2.
        int r = random(m + 1);
        if (r == 0) {
            r = 1;
        }
        const auto pick = identifiers.begin() + (r - 1);
        shuffled.push_back(std::move(*pick));
        identifiers.erase(pick);
    }
    return shuffled;
}

std::vector<std::string> shufflelist(const std::shared_ptr<db::Connection>& connection, std::string_view sql,
                                     const RandomSource& random) {
    db::Query query(connection);
    query.Open(sql);
    std::vector<std::string> identifiers;
    // RecordCount only sizes the reservation; the loop collects every row it walks.
    identifiers.reserve(static_cast<std::size_t>(query.RecordCount()));
    for (query.First(); !query.Eof(); query.Next()) {
        identifiers.push_back(IdentifierText(query.FieldByName("Q_no")));
    }
    return ShuffleIdentifiers(std::move(identifiers), random);
}

std::string JoinIdentifiers(const std::vector<std::string>& identifiers) {
    std::string joined;
    for (const std::string& identifier : identifiers) {
        joined += (joined.empty() ? "" : ",") + identifier;
    }
    return joined;
}

std::int64_t drawquestion(db::Query& bank, const std::string& filter, const std::string& newFirst,
                          const RandomSource& random) {
    // The "Lisnew = 1" filter is dropped again when no new question qualifies, so the count below
    // then covers all questions of the filter.
    if (newFirst == "1") {
        bank.SetFilter(filter + " AND Lisnew = 1");
        if (bank.RecordCount() == 0) {
            bank.SetFilter(filter);
        }
    } else {
        bank.SetFilter(filter);
    }
    const int count = bank.RecordCount();
    if (count == 0) {
        return -1;
    }
    // random gives 0 .. count - 1, and the walk of r rows from First reaches the chosen row.
    // Example: count 4 and r 2 give the third row.
    const int r = random(count);
    bank.First();
    for (int i = 0; i < r; ++i) {
        bank.Next();
    }
    return bank.FieldByName("Q_no").AsInteger();
}

void drawpaper(app::ExamSession& session, const std::string& paperPwd, const RandomSource& random) {
    auto connection = session.PaperBank->Get();

    std::int64_t examNo = 0;
    {
        db::Query passwords(connection);
        passwords.Open("select paperpwd, Exam_no from TpaperpwdNo");
        // The first matching password gives the exam number; with no match, examNo stays 0.
        for (passwords.First(); !passwords.Eof(); passwords.Next()) {
            if (app::PaperPasswordMatches(passwords.FieldByName("paperpwd").AsString(), session.EncryptFlag,
                                          paperPwd)) {
                examNo = passwords.FieldByName("Exam_no").AsInteger();
                break;
            }
        }
    }

    std::string newFirst = "0";
    {
        db::Query settings(connection);
        settings.Open("select * from TCL3");
        // Without draw settings the configured counts stay as they are.
        if (!settings.Eof()) {
            // newFirst becomes "1" or "0" here, the form drawquestion compares against.
            newFirst = settings.FieldByName("Lisnewfirst").AsBoolean() ? "1" : "0";
            session.RequiredCount = settings.FieldByName("bdNeedNo").AsInteger();
            session.OptionalCount = settings.FieldByName("xdNeedNo").AsInteger();
        }
    }

    db::Query points(connection);
    points.Open("select * from TCL2");
    // Only the fields the draw filters on: the bank's texts and pictures are not needed for it.
    db::Query bank(connection);
    bank.Open("select Q_no, FimoduleNo, FipointID, Lisnew from Texampapers");
    db::Query slots(connection);
    slots.Open("select * from TCL1 ");

    // The drawn rows live only in the unpacked paper bank, which is deleted after assembly: one
    // transaction instead of a synced write per slot.
    TransactionScope transaction(*connection);
    for (slots.First(); !slots.Eof(); slots.Next()) {
        // The module number goes through AsInteger, so the filter holds only digits after
        // "FimoduleNo = ".
        const std::string module =
            "FimoduleNo = " + std::to_string(slots.FieldByName("FimoduleNo").AsInteger());
        points.SetFilter(module);
        std::string pointTests;
        // An AND is added for each point row of the module. With two points, FipointID would have
        // to equal both, no question qualifies, and the draw falls back to the module alone.
        for (points.First(); !points.Eof(); points.Next()) {
            pointTests += " AND FipointID = " + QuotedFilterText(points.FieldByName("FipointID").AsString());
        }
        std::int64_t question = drawquestion(bank, module + pointTests, newFirst, random);
        if (question == -1) {
            question = drawquestion(bank, module, newFirst, random);
        }
        // The exam number and question are passed as parameters, not spliced into the statement.
        connection->Execute("insert into TpaperqesNo (Exam_no, Q_no) values (?, ?)",
                            db::Params{examNo, question});
    }
    // A throw before this line leaves the scope without Commit, so none of the slots' rows are
    // appended.
    transaction.Commit();
}

}  // namespace vantrel::answer
