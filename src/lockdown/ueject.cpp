#include "lockdown/ueject.h"

namespace vantrel::lockdown {

TFrmAutoEject::TFrmAutoEject(app::AppContext& /*context*/, QWidget* parent) : QWidget(parent, Qt::Tool) {}

}  // namespace vantrel::lockdown
