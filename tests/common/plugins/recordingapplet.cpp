/*
 * Test applet whose load() and init() each append "step:pluginId" to calls and return false only
 * for the step named by DOCK_TEST_FAILING_STEP; dockItemInfo() returns a fixed, visible record.
 */
#include "recordingapplet.h"

#include <dockappletfactory.h>

namespace ds::dock {

RecordingApplet::RecordingApplet(QObject *parent)
    : DAppletDock(parent)
{}

QStringList RecordingApplet::calls() const
{
    return m_calls;
}

bool RecordingApplet::load()
{
    return record(QStringLiteral("load"));
}

bool RecordingApplet::init()
{
    return record(QStringLiteral("init"));
}

DockItemInfo RecordingApplet::dockItemInfo()
{
    return {QStringLiteral("recording"),
            QStringLiteral("Recording"),
            QStringLiteral("recording-key"),
            QStringLiteral("recording-setting"),
            QStringLiteral("/icons/recording.svg"),
            true};
}

// The plugin id shows that the metadata arrived before the step ran.
bool RecordingApplet::record(const QString &step)
{
    // Recorded before the result is known, so a failing step still shows up in calls.
    m_calls << step + QLatin1Char(':') + pluginId();
    return step != QLatin1String(DOCK_TEST_FAILING_STEP);
}

} // namespace ds::dock

DS_DOCK_APPLET_FACTORY(RecordingApplet)
#include "recordingapplet.moc"
