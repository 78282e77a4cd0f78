/*
 * Builds one room's broker set-up on disk. WriteRoom first checks the whole plan, then creates the
 * folders. With TLS it has openssl make the certificates. It then writes each account's file with
 * a fresh password and collects the plain passwords into passwd, which mosquitto_passwd hashes,
 * and finally writes the ACL and mosquitto.conf. External tools run through Run with the output
 * folder as working directory, so their relative file names land there. Every text file goes
 * through WriteText.
 */
#include "room_setup.h"

#include <sys/stat.h>

#include <QProcess>
#include <QStringList>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>

#include "mqtt_room_codec.h"

namespace vantrel::room {

namespace fs = std::filesystem;

namespace {

// Validity in days of both the CA certificate and the server certificate.
constexpr int kCertificateDays = 825;
// Each external tool gets 60 s before Run gives up on it.
constexpr int kToolWaitMs = 60000;

// Writes NAME.tmp and then renames it over NAME, so the file is either the old one or the complete
// new one, and an existing file is replaced. A secret file is narrowed to 0600 right after it is
// created, before any text goes in. If the file could not be opened, the stream is bad and the
// check below throws.
void WriteText(const fs::path& file, const std::string& text, bool secret) {
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (secret) {
            ::chmod(temporary.c_str(), 0600);
        }
        out << text;
        out.flush();
        if (!out) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    // The rename comes after the stream has closed at the end of the block above.
    fs::rename(temporary, file);
}

// Stdout and stderr are merged, so the exception carries everything the tool printed. It throws
// when the program cannot start, takes longer than kToolWaitMs, crashes, or exits non-zero.
void Run(const QString& program, const QStringList& arguments, const fs::path& folder) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kToolWaitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAll().toStdString() +
                                 process.errorString().toStdString());
    }
}

// Builds 20 characters from a 57-letter alphabet that leaves out I, O, l, 0 and 1. sizeof counts
// the terminating NUL, so sizeof - 2 = 56 is the last valid index. That gives about 116 bits.
std::string Password() {
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device device;  // the kernel's random source
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string password;
    for (int i = 0; i < 20; ++i) {
        password += kAlphabet[pick(device)];
    }
    return password;
}

bool IsAddress(const std::string& host) {
    return host.find_first_not_of("0123456789.") == std::string::npos || host.find(':') != std::string::npos;
}

// Makes a self-signed CA with a P-256 key, then a server key and request named after brokerHost,
// then has the CA sign that request with the extensions from server.ext. -nodes leaves both keys
// unencrypted, which is why they are narrowed to 0600 at the end.
void MakeCertificates(const RoomPlan& plan, const fs::path& folder) {
    const QString ec = "ec";
    const QStringList curve = {"-pkeyopt", "ec_paramgen_curve:prime256v1"};
    Run("openssl",
        QStringList{"req", "-x509", "-newkey", ec} + curve +
            QStringList{
                "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days", QString::number(kCertificateDays),
                "-subj", QString::fromStdString("/CN=Vantrel room " + plan.room + " CA"), "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        folder);
    Run("openssl",
        QStringList{"req", "-newkey", ec} + curve +
            QStringList{"-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                        QString::fromStdString("/CN=" + plan.brokerHost)},
        folder);
    std::string names = (IsAddress(plan.brokerHost) ? "IP:" : "DNS:") + plan.brokerHost;
    if (plan.brokerHost != "127.0.0.1") {
        names += ",IP:127.0.0.1";
    }
    WriteText(folder / "server.ext",
              "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + names + "\n",
              false);
    Run("openssl",
        {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
         "server.crt", "-days", QString::number(kCertificateDays), "-extfile", "server.ext"},
        folder);
    // ca.srl is the serial file that -CAcreateserial leaves behind. fs::remove on a file that is
    // not there returns false without throwing.
    for (const char* scratch : {"server.csr", "server.ext", "ca.srl"}) {
        fs::remove(folder / scratch);
    }
    ::chmod((folder / "ca.key").c_str(), 0600);
    ::chmod((folder / "server.key").c_str(), 0600);
}

// The paths come out absolute because WriteRoom passes the absolute folder. The TLS lines follow
// the listener line, which is the listener mosquitto applies them to.
std::string BrokerConf(const RoomPlan& plan, const fs::path& folder) {
    std::string conf =
        "# The room " + plan.room +
        "'s broker (made by vantrel-room-admin).\n"
        "per_listener_settings false\n"
        "allow_anonymous false\n"
        "persistence false\n"
        "password_file " +
        (folder / "passwd").string() +
        "\n"
        "acl_file " +
        (folder / "acl").string() +
        "\n"
        "max_keepalive 60\n"
        "max_connections -1\n"
        "# An invigilator takes every workstation's answer to a command to the whole room at once.\n"
        "max_queued_messages 20000\n"
        "log_dest stdout\n"
        "log_type error\nlog_type warning\nlog_type notice\n"
        "listener " +
        std::to_string(plan.port) + " " + plan.listenAddress + "\n";
    if (!plan.plain) {
        conf += "cafile " + (folder / "ca.crt").string() + "\n" + "certfile " +
                (folder / "server.crt").string() + "\n" + "keyfile " + (folder / "server.key").string() +
                "\n" + "tls_version tlsv1.2\n";
    }
    return conf;
}

// Builds the [room] section of one account's file. Only workstations get seat=, and plain=1 stands
// in place of ca=.
std::string AccountConf(const RoomPlan& plan, const std::string& account, const std::string& password,
                        const std::string& seat) {
    std::string conf = "[room]\nroom=" + plan.room + "\nbroker=" + plan.brokerHost +
                       "\nport=" + std::to_string(plan.port) + "\naccount=" + account +
                       "\npassword=" + password + "\n";
    if (!seat.empty()) {
        conf += "seat=" + seat + "\n";
    }
    conf += plan.plain ? "plain=1\n" : "ca=" + plan.caPathOnClients + "\n";
    return conf;
}

}  // namespace

// An all-digit text is a count, padded to at least two digits or else to the digit count of the
// total. "5" gives ws01 to ws05, and "150" gives ws001 to ws150. A text too long for int makes
// stoi throw std::out_of_range.
std::vector<std::string> ParseNames(const std::string& text, const std::string& prefix) {
    std::vector<std::string> names;
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        const int count = std::stoi(text);
        if (count < 1 || count > 100000) {
            throw std::invalid_argument("a count of 1 to 100000, not " + text);
        }
        const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
        for (int i = 1; i <= count; ++i) {
            std::string number = std::to_string(i);
            names.push_back(prefix + std::string(width - number.size(), '0') + number);
        }
        return names;
    }
    // Splits at every comma and keeps empty pieces. "a,,b", a trailing comma and an empty text
    // each yield an empty name, which ValidName then rejects. The loop runs while start <= size so
    // that the piece after the last comma is kept.
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    for (const std::string& name : names) {
        if (!ValidName(name)) {
            throw std::invalid_argument("not a valid account name: \"" + name + "\"");
        }
    }
    return names;
}

// Each "user" line in the broker's ACL file is followed by the topic rules for that account.
std::string RoomAcl(const RoomPlan& plan) {
    const RoomTopics topics(plan.room);
    std::string acl = "# Who may do what in the room " + plan.room + " (made by vantrel-room-admin).\n";
    for (const std::string& w : plan.workstations) {
        acl += "\nuser " + w + "\n" + "topic write " + topics.Status(w) + "\n" + "topic write " +
               topics.Online(w) + "\n" + "topic write " + topics.Event(w) + "\n" + "topic read " +
               topics.CommandsFor(w) + "\n" + "topic read " + topics.RoomCommands() + "\n";
    }
    for (const std::string& i : plan.invigilators) {
        acl += "\nuser " + i + "\n" + "topic read " + topics.EveryWorkstation() + "\n" + "topic write " +
               topics.CommandTo(i, "+") + "\n" + "topic write " + topics.CommandToRoom(i) + "\n";
    }
    return acl;
}

// Every check runs before anything is written, so a bad plan leaves no files behind. Names must be
// distinct across both lists because all accounts share one password file.
void WriteRoom(const RoomPlan& plan, const fs::path& folder) {
    if (!ValidName(plan.room)) {
        throw std::runtime_error("not a valid room name: \"" + plan.room + "\"");
    }
    std::set<std::string> accounts;
    for (const auto* list : {&plan.workstations, &plan.invigilators}) {
        for (const std::string& name : *list) {
            if (!ValidName(name) || !accounts.insert(name).second) {
                throw std::runtime_error("account names must be valid and distinct: \"" + name + "\"");
            }
        }
    }
    if (plan.invigilators.empty()) {
        throw std::runtime_error("a room needs at least one invigilator account");
    }
    fs::create_directories(folder / "workstations");
    fs::create_directories(folder / "invigilators");
    // The absolute folder serves both as openssl's working directory and for the paths written
    // into mosquitto.conf.
    const fs::path absolute = fs::absolute(folder);
    if (!plan.plain) {
        MakeCertificates(plan, absolute);
    }
    std::string plainPasswords;
    // The seat is the 1-based place in the list, so the third workstation gets seat=3.
    for (std::size_t i = 0; i < plan.workstations.size(); ++i) {
        const std::string& w = plan.workstations[i];
        const std::string password = Password();
        plainPasswords += w + ":" + password + "\n";
        WriteText(absolute / "workstations" / (w + ".conf"),
                  AccountConf(plan, w, password, std::to_string(i + 1)), true);
    }
    for (const std::string& inv : plan.invigilators) {
        const std::string password = Password();
        plainPasswords += inv + ":" + password + "\n";
        WriteText(absolute / "invigilators" / (inv + ".conf"), AccountConf(plan, inv, password, ""), true);
    }
    // mosquitto_passwd turns the plain list into salted hashes in place.
    WriteText(absolute / "passwd", plainPasswords, true);
    // If mosquitto_passwd fails, the exception propagates and passwd stays in plain text at mode
    // 0600.
    Run("mosquitto_passwd", {"-U", QString::fromStdString((absolute / "passwd").string())}, absolute);
    WriteText(absolute / "acl", RoomAcl(plan), false);
    WriteText(absolute / "mosquitto.conf", BrokerConf(plan, absolute), false);
}

}  // namespace vantrel::room
