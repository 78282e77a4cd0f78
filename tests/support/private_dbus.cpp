/*
 * Starts dbus-daemon as a QProcess with a configuration that listens in the temporary folder, and
 * takes the first line it prints as the address. The destructor stops the daemon.
 */
#include "support/private_dbus.h"

namespace vantrel::test {

PrivateBus::PrivateBus() {
    const std::filesystem::path config = dir_ / "bus.conf";
    WriteFile(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:dir=" +
                  dir_.path().string() +
                  "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                          QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    // --print-address=1 writes to standard output; keeping standard error on its own channel keeps
    // its messages out of the address line.
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start();
    // If the start fails within 5 s, address_ stays empty, and that is how callers see the
    // failure.
    if (!daemon_.waitForStarted(5000)) {
        return;
    }
    // Waits until a whole line is buffered. It also stops after 5 s with no new output, and
    // readLine then takes whatever arrived, possibly nothing.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = daemon_.readLine().trimmed().toStdString();
}

PrivateBus::~PrivateBus() {
    if (daemon_.state() != QProcess::NotRunning) {
        // SIGTERM comes first; SIGKILL follows only if the daemon is still running 5 s later.
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

}  // namespace vantrel::test
