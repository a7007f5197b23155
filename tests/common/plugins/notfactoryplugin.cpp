#include <QObject>

// Test plugin: declares the applet-factory id but its instance is a plain QObject.
namespace {

class NotFactory : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.deepin.ds.applet-factory")
};

} // namespace

#include "notfactoryplugin.moc"
