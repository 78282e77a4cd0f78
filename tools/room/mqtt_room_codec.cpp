/*
 * Maps a room onto the broker: topic names built from a fixed prefix, a parser that accepts only
 * well-formed topics of this room, and JSON encoders and decoders for statuses, commands and
 * acknowledgements. Decoders run every field through small checkers that reject wrong types, long
 * text and out-of-range or fractional numbers, so a decoded record either passes every check or is
 * not returned at all.
 */
#include "mqtt_room_codec.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <vector>

namespace vantrel::room {

namespace {

// Payloads over 4 KiB are rejected before any JSON parsing.
constexpr std::size_t kMostPayload = 4096;
// Counted in QString units, that is UTF-16 code units, not bytes.
constexpr qsizetype kMostText = 200;
// Bounds of numbers: a day of remaining time either way, ten thousand questions, the years 1970 to 9999.
constexpr double kMostSeconds = 86400.0;
constexpr double kMostQuestions = 10000.0;
constexpr double kLatestTime = 253402300799.0;
constexpr double kMostCommandNumber = 99999.0;

// Splits on every slash, keeping empty levels: "vantrel/R101/ws/ws01/status" gives five levels,
// and a trailing slash adds an empty last one.
std::vector<std::string> Levels(const std::string& topic) {
    std::vector<std::string> levels;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = topic.find('/', start);
        levels.push_back(topic.substr(start, slash - start));
        if (slash == std::string::npos) {
            return levels;
        }
        start = slash + 1;
    }
}

// Only a JSON object at the top level is accepted; arrays, scalars and parse errors give nothing.
std::optional<QJsonObject> ObjectOf(const std::string& payload) {
    if (payload.size() > kMostPayload) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(payload.data(), static_cast<qsizetype>(payload.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::string Dump(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A text field: absent is empty; anything but a short string fails.
bool Text(const QJsonObject& object, const char* key, std::string& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        out.clear();
        return true;
    }
    // Wrong types such as numbers or null fail the whole record rather than being converted.
    if (!value.isString() || value.toString().size() > kMostText) {
        return false;
    }
    out = value.toString().toStdString();
    return true;
}

// A whole number within [low, high]; absent is 0.
bool Flag(const QJsonObject& object, const char* key, bool& out) {
    // A flag is accepted only when absent, which reads as false, or a JSON boolean.
    const QJsonValue value = object.value(QLatin1String(key));
    out = value.toBool(false);
    return value.isUndefined() || value.isBool();
}

template <typename T>
bool Number(const QJsonObject& object, const char* key, double low, double high, T& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        out = 0;
        return true;
    }
    // The fallback low - 1 puts any non-number below the range; the isDouble test also rejects it.
    const double number = value.toDouble(low - 1);
    // The round trip through T rejects fractions for whole-number fields: 2.5 becomes 2, which
    // differs from 2.5, so the record fails.
    if (!value.isDouble() || number < low || number > high ||
        number != static_cast<double>(static_cast<T>(number))) {
        return false;
    }
    out = static_cast<T>(number);
    return true;
}

}  // namespace

bool ValidName(const std::string& name) {
    // The ranges are plain ASCII, so any byte of a multibyte UTF-8 character fails, as do "+", "#"
    // and "/".
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    });
}

// The prefix is built once; every topic below starts with "vantrel/ROOM/".
RoomTopics::RoomTopics(std::string room) : room_(std::move(room)), prefix_("vantrel/" + room_ + "/") {}

std::string RoomTopics::Status(const std::string& workstation) const {
    return prefix_ + "ws/" + workstation + "/status";
}

std::string RoomTopics::Online(const std::string& workstation) const {
    return prefix_ + "ws/" + workstation + "/online";
}

std::string RoomTopics::Event(const std::string& workstation) const {
    return prefix_ + "ws/" + workstation + "/event";
}

std::string RoomTopics::CommandTo(const std::string& sender, const std::string& workstation) const {
    return prefix_ + "cmd/" + sender + "/ws/" + workstation;
}

std::string RoomTopics::CommandToRoom(const std::string& sender) const {
    return prefix_ + "cmd/" + sender + "/room";
}

// "+" matches any single sender level, so one subscription receives commands from every
// invigilator.
std::string RoomTopics::CommandsFor(const std::string& workstation) const {
    return prefix_ + "cmd/+/ws/" + workstation;
}

std::string RoomTopics::RoomCommands() const {
    return prefix_ + "cmd/+/room";
}

// "#" covers the status, online and event topics of every workstation in the room.
std::string RoomTopics::EveryWorkstation() const {
    return prefix_ + "ws/#";
}

std::optional<RoomTopics::Parsed> RoomTopics::Parse(const std::string& topic) const {
    const std::vector<std::string> levels = Levels(topic);
    // At least four levels are needed, and the first two must name this room.
    if (levels.size() < 4 || levels[0] != "vantrel" || levels[1] != room_) {
        return std::nullopt;
    }
    for (std::size_t i = 2; i < levels.size(); ++i) {
        // Every later level must be a keyword or a valid name, so empty levels and wildcard
        // characters fail here.
        if (levels[i] != "ws" && levels[i] != "cmd" && levels[i] != "room" && !ValidName(levels[i])) {
            return std::nullopt;
        }
    }
    // "vantrel/R101/ws/ws01/status" has five levels and gives kind Status for workstation ws01;
    // any other fifth level gives nothing.
    if (levels[2] == "ws" && levels.size() == 5 && ValidName(levels[3])) {
        Parsed parsed;
        parsed.workstation = levels[3];
        if (levels[4] == "status") {
            parsed.kind = Parsed::Kind::Status;
        } else if (levels[4] == "online") {
            parsed.kind = Parsed::Kind::Online;
        } else if (levels[4] == "event") {
            parsed.kind = Parsed::Kind::Event;
        } else {
            return std::nullopt;
        }
        return parsed;
    }
    if (levels[2] == "cmd" && ValidName(levels[3])) {
        if (levels.size() == 5 && levels[4] == "room") {
            // Fields in declaration order: kind, then an empty workstation for the whole room,
            // then the sender from the topic.
            return Parsed{Parsed::Kind::Command, "", levels[3]};
        }
        if (levels.size() == 6 && levels[4] == "ws" && ValidName(levels[5])) {
            return Parsed{Parsed::Kind::Command, levels[5], levels[3]};
        }
    }
    return std::nullopt;
}

std::string EncodeStatus(const WorkstationStatus& s) {
    QJsonObject o;
    o["workstation"] = QString::fromStdString(s.workstation);
    o["address"] = QString::fromStdString(s.address);
    o["seat"] = QString::fromStdString(s.seat);
    o["ticket"] = QString::fromStdString(s.ticket);
    o["examinee"] = QString::fromStdString(s.examinee);
    o["state"] = QString::fromLatin1(StateWord(s.state));
    o["remaining"] = static_cast<double>(s.remainingSeconds);
    o["answered"] = s.answered;
    o["total"] = s.total;
    o["lastAnswer"] = static_cast<double>(s.lastAnswerAt);
    o["lastCopy"] = static_cast<double>(s.lastCopyAt);
    o["copyLate"] = s.copyLate;
    o["version"] = QString::fromStdString(s.clientVersion);
    return Dump(o);
}

std::optional<WorkstationStatus> DecodeStatus(const std::string& payload) {
    const auto o = ObjectOf(payload);
    if (!o) {
        return std::nullopt;
    }
    WorkstationStatus s;
    std::string state;
    // && stops at the first failure; an absent field reads as empty text or 0 and passes, while
    // the workstation name must be valid.
    const bool ok = Text(*o, "workstation", s.workstation) && ValidName(s.workstation) &&
                    Text(*o, "address", s.address) && Text(*o, "seat", s.seat) &&
                    Text(*o, "ticket", s.ticket) && Text(*o, "examinee", s.examinee) &&
                    Text(*o, "state", state) &&
                    Number(*o, "remaining", -kMostSeconds, kMostSeconds, s.remainingSeconds) &&
                    Number(*o, "answered", 0, kMostQuestions, s.answered) &&
                    Number(*o, "total", 0, kMostQuestions, s.total) &&
                    Number(*o, "lastAnswer", 0, kLatestTime, s.lastAnswerAt) &&
                    Number(*o, "lastCopy", 0, kLatestTime, s.lastCopyAt) &&
                    Flag(*o, "copyLate", s.copyLate) && Text(*o, "version", s.clientVersion);
    // The state word must also be one StateFromWord knows.
    const auto known = StateFromWord(state);
    if (!ok || !known) {
        return std::nullopt;
    }
    s.state = *known;
    return s;
}

std::string EncodeCommand(const RoomCommand& command) {
    QJsonObject o;
    o["id"] = QString::fromStdString(command.id);
    o["command"] = QString::fromLatin1(CommandWord(command.kind));
    // The number goes onto the wire only for commands that take one; the decoder then reads an
    // absent number as 0.
    if (TakesNumber(command.kind)) {
        o["number"] = static_cast<double>(command.number);
    }
    return Dump(o);
}

std::optional<RoomCommand> DecodeCommand(const std::string& payload) {
    const auto o = ObjectOf(payload);
    if (!o) {
        return std::nullopt;
    }
    RoomCommand command;
    std::string word;
    // The id must be a valid name, and any number must be a whole number between -99999 and 99999.
    if (!Text(*o, "id", command.id) || !ValidName(command.id) || !Text(*o, "command", word) ||
        !Number(*o, "number", -kMostCommandNumber, kMostCommandNumber, command.number)) {
        return std::nullopt;
    }
    // An unknown command word gives nothing; the sender stays empty, to be filled from the topic.
    const auto kind = CommandFromWord(word);
    if (!kind) {
        return std::nullopt;
    }
    command.kind = *kind;
    return command;
}

std::string EncodeAck(const CommandAck& ack) {
    QJsonObject o;
    o["id"] = QString::fromStdString(ack.commandId);
    o["workstation"] = QString::fromStdString(ack.workstation);
    o["outcome"] = QString::fromLatin1(OutcomeWord(ack.outcome));
    o["reason"] = QString::fromStdString(ack.reason);
    return Dump(o);
}

std::optional<CommandAck> DecodeAck(const std::string& payload) {
    const auto o = ObjectOf(payload);
    if (!o) {
        return std::nullopt;
    }
    CommandAck ack;
    std::string outcome;
    // Both the command id and the workstation must be valid names; the reason may be empty.
    if (!Text(*o, "id", ack.commandId) || !ValidName(ack.commandId) ||
        !Text(*o, "workstation", ack.workstation) || !ValidName(ack.workstation) ||
        !Text(*o, "outcome", outcome) || !Text(*o, "reason", ack.reason)) {
        return std::nullopt;
    }
    const auto known = OutcomeFromWord(outcome);
    if (!known) {
        return std::nullopt;
    }
    ack.outcome = *known;
    return ack;
}

std::string EncodeOnline(bool online) {
    return online ? "1" : "0";
}

bool DecodeOnline(const std::string& payload) {
    // Only exactly "1" reads as online; "0", an empty payload or anything else reads as offline.
    return payload == "1";
}

}  // namespace vantrel::room
