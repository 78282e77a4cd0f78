#pragma once

#include <QString>
#include <QWidget>

namespace vantrel::plistavo {

// The client passes a message as one argument; this marker stands for a line break.
inline constexpr const char* LineBreakMarker = "@@@@@@";

// The message as shown: every marker turned back into a line break.
QString ShownText(const QString& argument);

// A plain window that stays on top of everything with the message in large, dark-red type and one button
// to close it.
class WarningWindow : public QWidget {
    Q_OBJECT
  public:
    explicit WarningWindow(const QString& message, QWidget* parent = nullptr);
};

}  // namespace vantrel::plistavo
