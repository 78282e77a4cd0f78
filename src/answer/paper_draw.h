#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "session/exam_session.h"

namespace vantrel::answer {

// A uniform random whole number in 0 .. n - 1 (n >= 1). Shuffles and draws take one, so that tests can
// fix the sequence.
using RandomSource = std::function<int(int n)>;

// A pseudo-random source seeded from the clock: every paper is shuffled and drawn afresh.
RandomSource ClockSeededRandom();
// A pseudo-random source with a fixed seed: the same seed gives the same sequence.
RandomSource SeededRandom(std::uint32_t seed);

// The n-th (1-based) separator-delimited piece of text. When the separator runs out before the n-th
// piece, the rest of the text is the piece and the walk stops there.
std::string picktoken(std::string_view text, std::string_view separator, int n);

// The identifiers in random order. While m identifiers remain, a number in 0 .. m is drawn and 0 counts
// as 1, so the first remaining identifier is picked with twice the weight of each other one.
std::vector<std::string> ShuffleIdentifiers(std::vector<std::string> identifiers, const RandomSource& random);

// Runs a statement that selects one column Q_no on the connection and returns the question numbers in
// random order (ShuffleIdentifiers). A value that is not a whole number raises db::DbError.
std::vector<std::string> shufflelist(const std::shared_ptr<db::Connection>& connection, std::string_view sql,
                                     const RandomSource& random);

// Identifiers joined by "," without a trailing one; empty for none.
std::string JoinIdentifiers(const std::vector<std::string>& identifiers);

// Draws one question out of the open question bank (a result holding Q_no, FimoduleNo, FipointID and
// Lisnew) restricted by the filter. With newFirst "1" the questions marked new are preferred; when none
// of them qualifies, every question of the filter does. Returns the Q_no of a uniformly chosen qualifying
// question, in bank order, or -1 when none qualifies.
std::int64_t drawquestion(db::Query& bank, const std::string& filter, const std::string& newFirst,
                          const RandomSource& random);

// Draws a paper at random from the question bank of the paper bank: one question per draw slot (TCL1),
// from the slot's module and, when the module names exactly one knowledge point (TCL2), from that point,
// appended to TpaperqesNo under the exam number of the paper password (0 when no password matches).
// The draw settings (TCL3) replace RequiredCount and OptionalCount. Raises db::DbError on a database
// failure; nothing is appended then.
void drawpaper(app::ExamSession& session, const std::string& paperPwd, const RandomSource& random);

}  // namespace vantrel::answer
