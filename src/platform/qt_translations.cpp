/*
 * Loads Qt's Simplified Chinese qtbase catalogue from Qt's translations folder and installs it on
 * the application.
 */
#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vantrel::platform {

QTranslator* InstallChineseQtTexts(QCoreApplication& application) {
    // Parented to the application, so it lives as long as the application does; if loading or
    // installing fails, it is deleted at once.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace vantrel::platform
