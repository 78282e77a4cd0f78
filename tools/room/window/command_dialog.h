#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <set>
#include <string>

#include "room_protocol.h"

namespace vantrel::room {

// Asks before a command goes out, naming how many workstations it goes to; once sent, lists every
// workstation's answer as it arrives and counts them.
class CommandDialog : public QDialog {
    Q_OBJECT
  public:
    CommandDialog(const QString& command, int workstations, QWidget* parent = nullptr);

    // The command went out under this id; answers to it are shown from now on.
    void Sent(const std::string& id);
    // The command could not go out.
    void NotSent(const QString& why);
    // Shows the answer when it is one to this dialog's command (label: the workstation as the table names
    // it).
    void Answer(const CommandAck& ack, const QString& label);
    int AnswerCount() const { return static_cast<int>(answered_.size()); }

    QLabel* Question;
    QLabel* Progress;
    QListWidget* Answers;
    QPushButton* SendButton;
    QPushButton* CloseButton;

  signals:
    void sendRequested();

  private:
    void ShowProgress();

    int expected_;
    std::string id_;
    std::set<std::string> answered_;
    int applied_ = 0;
};

}  // namespace vantrel::room
