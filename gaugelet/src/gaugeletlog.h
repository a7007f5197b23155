#pragma once

#include <QLoggingCategory>

namespace ds::dock {

// "org.deepin.ds.dock.gaugelet", from the info level up unless logging rules say otherwise.
Q_DECLARE_LOGGING_CATEGORY(gaugeletLog)

} // namespace ds::dock
