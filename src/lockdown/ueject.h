#pragma once

#include <QWidget>

#include "session/app_context.h"

namespace vantrel::lockdown {

// The invisible device window that ejects removable storage while it is blocked. Created at start-up;
// its work comes with device ejection.
class TFrmAutoEject : public QWidget {
    Q_OBJECT
  public:
    TFrmAutoEject(app::AppContext& context, QWidget* parent = nullptr);
};

}  // namespace vantrel::lockdown
