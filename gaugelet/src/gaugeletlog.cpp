/*
 * Defines the gaugelet logging category, which shows info messages and above by default.
 */
#include "gaugeletlog.h"

namespace ds::dock {

Q_LOGGING_CATEGORY(gaugeletLog, "org.deepin.ds.dock.gaugelet", QtInfoMsg)

} // namespace ds::dock
