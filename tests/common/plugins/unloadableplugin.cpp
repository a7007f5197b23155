#include <pluginfactory.h>

// Test plugin: a proper factory whose library cannot be loaded, as when it was built against
// a host that provides something this one lacks. A data symbol must resolve when the library
// loads, so the missing one makes loading fail.
extern "C" int dock_test_symbol_no_host_provides;

namespace {

class UnloadableFactory : public ds::DAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.deepin.ds.applet-factory")
    Q_INTERFACES(ds::DAppletFactory)

public:
    UnloadableFactory()
        : ds::DAppletFactory(nullptr)
    {
        m_value = dock_test_symbol_no_host_provides;
    }

private:
    int m_value = 0;
};

} // namespace

#include "unloadableplugin.moc"
