#include <pluginfactory.h>

// Test plugin: a factory in every respect except the interface id it declares.
namespace {

class WrongIidFactory : public ds::DAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.deepin.ds.other-factory")

public:
    WrongIidFactory()
        : ds::DAppletFactory(nullptr)
    {}
};

} // namespace

#include "wrongiidplugin.moc"
