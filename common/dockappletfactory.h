#pragma once

#include <applet.h>
#include <pluginfactory.h>

// The plugin entry of a dock applet: the factory the host finds by its interface id and through
// which it creates the applet. Use it once, at global scope, in the applet's .cpp with the
// applet's class name inside ds::dock, and include that file's .moc after it:
//
//     DS_DOCK_APPLET_FACTORY(TunebeadApplet)
//     #include "tunebeadapplet.moc"
//
// The plugin target comes from dock_add_applet_plugin(), which tells AUTOMOC that this macro
// declares a Q_OBJECT class; moc expands it from this header.
#define DS_DOCK_APPLET_FACTORY(Applet)                                                             \
    namespace ds::dock {                                                                           \
    namespace {                                                                                    \
    class Applet##AppletFactory : public ds::DAppletFactory                                        \
    {                                                                                              \
        Q_OBJECT                                                                                   \
        Q_PLUGIN_METADATA(IID "org.deepin.ds.applet-factory")                                      \
        Q_INTERFACES(ds::DAppletFactory)                                                           \
                                                                                                   \
    public:                                                                                        \
        Applet##AppletFactory()                                                                    \
            : ds::DAppletFactory(nullptr)                                                          \
        {                                                                                          \
            registerInstance(&ds::DAppletFactory::registerApplet<Applet>);                         \
        }                                                                                          \
    };                                                                                             \
    }                                                                                              \
    }
