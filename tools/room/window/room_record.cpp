/*
 * Keeps an in-memory log of room events and writes it as a CSV file. Each of the three recording
 * methods appends one Line stamped with the current local time. Hand-ins fill the seat, ticket and
 * name columns, while sent commands and their answers leave those three empty. Text turns the
 * lines into CSV under a fixed Chinese header row, quoting fields where needed. Save writes that
 * text through QSaveFile, so a failed write leaves any existing file as it was.
 */
#include "room_record.h"

#include <QSaveFile>
#include <QStringList>
#include <stdexcept>

#include "outcome_text.h"

namespace vantrel::room {

namespace {

// Quotes a field in the usual CSV way only when it holds a comma, a double quote or a newline.
// Inner quotes are doubled, so a"b becomes "a""b".
QString Field(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

void RoomRecord::HandedIn(const WorkstationStatus& s) {
    lines_.push_back({QDateTime::currentDateTime(), QStringLiteral("交卷"),
                      QString::fromStdString(s.workstation), QString::fromStdString(s.seat),
                      QString::fromStdString(s.ticket), QString::fromStdString(s.examinee),
                      QStringLiteral("已答 %1/%2").arg(s.answered).arg(s.total), QStringLiteral("已交卷")});
}

// targets arrives as already-joined text. The command id goes in full-width brackets after the
// command's text, the same way Answered writes it, so a command and its answers can be matched in
// the sheet.
void RoomRecord::CommandSent(const RoomCommand& command, const QString& targets) {
    lines_.push_back({QDateTime::currentDateTime(),
                      QStringLiteral("发出指令"),
                      targets,
                      {},
                      {},
                      {},
                      CommandText(command) + QStringLiteral("（") + QString::fromStdString(command.id) +
                          QStringLiteral("）"),
                      QStringLiteral("发出人 ") + QString::fromStdString(command.sender)});
}

// command is the text the window remembered for this command id; it is not worked out again from
// the ack.
void RoomRecord::Answered(const CommandAck& ack, const QString& command) {
    lines_.push_back(
        {QDateTime::currentDateTime(),
         QStringLiteral("指令回执"),
         QString::fromStdString(ack.workstation),
         {},
         {},
         {},
         command + QStringLiteral("（") + QString::fromStdString(ack.commandId) + QStringLiteral("）"),
         OutcomeText(ack)});
}

QString RoomRecord::Text() const {
    QString text = QStringLiteral("时间,类别,工作站,座位,准考证号,姓名,内容,结果\n");
    for (const Line& line : lines_) {
        const QStringList fields = {line.at.toString("yyyy-MM-dd HH:mm:ss"),
                                    line.kind,
                                    line.workstation,
                                    line.seat,
                                    line.ticket,
                                    line.name,
                                    line.what,
                                    line.outcome};
        QStringList quoted;
        for (const QString& field : fields) {
            quoted << Field(field);
        }
        text += quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text;
}

void RoomRecord::Save(const QString& file) const {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(out.errorString().toStdString());
    }
    out.write("\xEF\xBB\xBF");
    out.write(Text().toUtf8());
    // Nothing replaces the target file until commit succeeds. On either failure, Qt's error text
    // is raised as std::runtime_error, which the window shows to the invigilator.
    if (!out.commit()) {
        throw std::runtime_error(out.errorString().toStdString());
    }
}

}  // namespace vantrel::room
