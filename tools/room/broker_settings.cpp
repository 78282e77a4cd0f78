/*
 * Reads a companion's or room window's broker settings from the [room] section of an INI file and
 * refuses incomplete ones. The first failing check throws, with a message naming the file and the
 * keys at fault.
 */
#include "broker_settings.h"

#include <stdexcept>

#include "mqtt_room_codec.h"
#include "services/ini_file.h"

namespace vantrel::room {

namespace {

constexpr const char* kSection = "room";

}  // namespace

bool HasRoomSettings(const std::filesystem::path& file) {
    return IniFile::Load(file).HasSection(kSection);
}

BrokerSettings ReadBrokerSettings(const std::filesystem::path& file) {
    const IniFile ini = IniFile::Load(file);
    BrokerSettings s;
    s.room = ini.ReadString(kSection, "room", "");
    s.host = ini.ReadString(kSection, "broker", s.host);
    s.plain = ini.ReadBool(kSection, "plain", false);
    // The default port follows plain: 1883 without TLS, 8883 with it, the usual MQTT ports.
    s.port = ini.ReadInteger(kSection, "port", s.plain ? 1883 : 8883);
    s.caFile = ini.ReadString(kSection, "ca", "");
    s.account = ini.ReadString(kSection, "account", "");
    s.password = ini.ReadString(kSection, "password", "");
    s.seat = ini.ReadString(kSection, "seat", "");
    const std::string where = " in section [room] of " + file.string();
    // Names go through the same check as topic levels, since the room and account become parts of
    // topics.
    if (!ValidName(s.room)) {
        throw std::runtime_error("no valid room= " + where);
    }
    if (!ValidName(s.account) || s.password.empty()) {
        throw std::runtime_error("no valid account= and password=" + where);
    }
    if (s.port <= 0 || s.port > 65535 || s.host.empty()) {
        throw std::runtime_error("no valid broker= and port=" + where);
    }
    // Only TLS connections need a certificate authority; plain=1 skips this check.
    if (!s.plain && s.caFile.empty()) {
        throw std::runtime_error("no ca= (the room's certificate authority)" + where);
    }
    return s;
}

}  // namespace vantrel::room
