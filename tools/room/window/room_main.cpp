// vantrel-room: the invigilator's room window. It connects to the room's broker with the invigilator's
// account from room.conf (--config FILE, else ~/.config/vantrel/room.conf).
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <cstring>

#include "broker_settings.h"
#include "invigilator_link.h"
#include "platform/qt_translations.h"
#include "room_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    vantrel::platform::InstallChineseQtTexts(application);
    QString config = QDir::homePath() + QStringLiteral("/.config/vantrel/room.conf");
    // The loop stops one short of argc so that argv[i + 1] always exists. A trailing --config with
    // no file after it is ignored, and if --config is given more than once, the last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0) {
            config = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    try {
        const vantrel::room::BrokerSettings settings =
            vantrel::room::ReadBrokerSettings(config.toStdString());
        vantrel::room::InvigilatorLink link(settings);
        // The window connects itself to the link's signals in its constructor, before Start, so
        // that the model and labels see everything the link emits once it starts.
        vantrel::room::RoomWindow window(link);
        link.Start();
        window.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("错误"),
                              QStringLiteral("考场监控不能启动。\n") + QString::fromUtf8(error.what()));
        return 1;
    }
}
