#include "tunebeadapplet.h"

#include <dockappletfactory.h>

// The plugin's only exported entry: the factory through which the dock creates the applet.
DS_DOCK_APPLET_FACTORY(TunebeadApplet)
#include "tunebeadplugin.moc"
