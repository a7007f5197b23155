#pragma once

#include <QtCore/qglobal.h>

#define DS_NAMESPACE ds
#define DS_BEGIN_NAMESPACE namespace ds {
#define DS_END_NAMESPACE }
#define DS_USE_NAMESPACE using namespace ds;

// Default visibility on both sides of the library boundary.
#define DS_SHARE Q_DECL_EXPORT
