// The monitor applet's settings as it reads them at start: the descriptor, an administrator's
// override and the user's stored values (the input cut into these three files), through the
// settings store and the applet's configuration on top of it.
#include "config/configmanager.h"
#include "fuzzsupport.h"

#include <QFile>
#include <QStringList>

namespace {

const QString kAppId = QStringLiteral("org.deepin.dde.shell");
const QString kName = QStringLiteral("org.deepin.ds.dock.gaugelet");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initialise("fuzz_settings");
    static const bool environment = [] {
        qputenv("DSG_DATA_DIRS", QFile::encodeName(fuzz::path(QStringLiteral("dsg"))));
        qputenv("DOCK_DSG_ETC_DIR", QFile::encodeName(fuzz::path(QStringLiteral("etc/dsg"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(fuzz::path(QStringLiteral("share"))));
        return true;
    }();
    Q_UNUSED(environment);
    const QList<QByteArray> files = fuzz::split(data, size, 3);
    const QString relative = kAppId + QLatin1Char('/') + kName;
    fuzz::writeFile(QStringLiteral("dsg/configs/%1.json").arg(relative), files.at(0));
    fuzz::writeFile(QStringLiteral("etc/dsg/configs/overrides/%1/fuzz.json").arg(relative),
                    files.at(1));
    fuzz::writeFile(QStringLiteral("home/.config/dsg/configs/%1.json").arg(relative), files.at(2));

    ConfigManager config;
    for (const char *key : {"pillWidth", "dockPosition", "borderRadius", "currentAnimationType",
                            "idleThreshold", "backgroundImagePath", "transparencyStrength",
                            "systemMonitorCommand", "showPluginInDock"})
        config.value(QString::fromLatin1(key));
    config.setValue(QStringLiteral("pillWidth"), 260);
    fuzz::processEvents();
    return 0;
}
