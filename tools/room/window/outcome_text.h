#pragma once

#include <QString>

#include "room_protocol.h"

namespace vantrel::room {

// The texts invigilators read: "延时 10 分钟", "已执行", "被拒绝：没有考生在考试".
QString CommandText(const RoomCommand& command);
QString CommandText(CommandKind kind, std::int64_t number);
QString OutcomeText(const CommandAck& ack);

}  // namespace vantrel::room
