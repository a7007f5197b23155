// The plugin entry through which the dock host creates the hardware monitor applet.
#include "gaugeletapplet.h"

#include <dockappletfactory.h>

DS_DOCK_APPLET_FACTORY(GaugeletApplet)
#include "gaugeletplugin.moc"
