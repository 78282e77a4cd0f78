#pragma once

class QCoreApplication;
class QTranslator;

namespace vantrel::platform {

// The client speaks Chinese whatever the machine's locale: Qt's own texts (the standard buttons "确定",
// "是", "否", "取消", the file dialogs' labels) are loaded in Simplified Chinese from Qt's translations.
// Returns the installed translator, owned by the application, or nullptr when the translations are not
// installed (the texts then stay English).
QTranslator* InstallChineseQtTexts(QCoreApplication& application);

}  // namespace vantrel::platform
