/*
 * Turns commands and acknowledgements into the Chinese texts the window shows. A number goes into
 * the text only for kinds that take one: minutes for the time changes, the seat for a login.
 */
#include "outcome_text.h"

namespace vantrel::room {

// For Submit, StorageAllow, StorageBlock and Quit the number is ignored. A value outside the enum
// falls through to an empty string.
QString CommandText(CommandKind kind, std::int64_t number) {
    switch (kind) {
        case CommandKind::Extend:
            return QStringLiteral("考试时间调整 %1 分钟").arg(number);
        case CommandKind::Typing:
            return QStringLiteral("打字时间调整 %1 分钟").arg(number);
        case CommandKind::Submit:
            return QStringLiteral("强制交卷");
        case CommandKind::StorageAllow:
            return QStringLiteral("允许移动存储");
        case CommandKind::StorageBlock:
            return QStringLiteral("禁止移动存储");
        case CommandKind::Quit:
            return QStringLiteral("结束考试客户端");
        case CommandKind::Login:
            return QStringLiteral("自动登录（座位 %1）").arg(number);
    }
    return {};
}

QString CommandText(const RoomCommand& command) {
    return CommandText(command.kind, command.number);
}

// Only Refused shows the workstation's reason, which may be empty; the other outcomes ignore it.
QString OutcomeText(const CommandAck& ack) {
    const QString reason = QString::fromStdString(ack.reason);
    switch (ack.outcome) {
        case Outcome::Applied:
            return QStringLiteral("已执行");
        case Outcome::Refused:
            return QStringLiteral("被拒绝：") + reason;
        case Outcome::NoClient:
            return QStringLiteral("考试客户端没有运行");
    }
    return {};
}

}  // namespace vantrel::room
