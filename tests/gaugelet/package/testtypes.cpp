#include "machinecontrol.h"

#include <QCoreApplication>
#include <QtQml>

namespace {

// The test's own QML types, in the module GaugeletTest 1.0.
void registerTestTypes()
{
    qmlRegisterType<MachineControl>("GaugeletTest", 1, 0, "FixtureMachine");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerTestTypes)
