#include "testenvironment.h"

#include <QtGlobal>

namespace TestEnvironment {

bool onPrivateBus()
{
    return qEnvironmentVariable("DOCK_PRIVATE_BUS") == QLatin1String("1") &&
           qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

QString sourcePath(const QString &relative)
{
    return QStringLiteral(DOCK_SOURCE_DIR "/") + relative;
}

QString binaryPath(const QString &relative)
{
    return QStringLiteral(DOCK_BINARY_DIR "/") + relative;
}

} // namespace TestEnvironment
