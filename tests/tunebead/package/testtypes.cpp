#include "homefixture.h"
#include "playercontrol.h"

#include <QCoreApplication>
#include <QtQml>

namespace {

// The test's own QML types, in the module TunebeadTest 1.0.
void registerTestTypes()
{
    qmlRegisterType<PlayerControl>("TunebeadTest", 1, 0, "PlayerControl");
    qmlRegisterType<HomeFixture>("TunebeadTest", 1, 0, "HomeFixture");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerTestTypes)
