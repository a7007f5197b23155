#include <pluginfactory.h>

// Test plugin: a proper factory that never registers a creator, so create() yields nothing.
namespace {

class NoCreatorFactory : public ds::DAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.deepin.ds.applet-factory")
    Q_INTERFACES(ds::DAppletFactory)

public:
    NoCreatorFactory()
        : ds::DAppletFactory(nullptr)
    {}
};

} // namespace

#include "nocreatorplugin.moc"
