#pragma once

#include <QtCore/qglobal.h>

#define DS_NAMESPACE ds
#define DS_BEGIN_NAMESPACE namespace ds {
#define DS_END_NAMESPACE }
#define DS_USE_NAMESPACE using namespace ds;

// Exported while building the host library, imported by plugins and hosts that link it.
#if defined(DS_LIB)
#define DS_SHARE Q_DECL_EXPORT
#else
#define DS_SHARE Q_DECL_IMPORT
#endif
