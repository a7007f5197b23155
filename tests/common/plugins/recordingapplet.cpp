#include <dappletdock.h>
#include <dockappletfactory.h>

#include <QStringList>

// Test applet: records what the host calls and when, and fails at the step its build names.
namespace ds::dock {

class RecordingApplet : public ds::DAppletDock
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls CONSTANT)

public:
    explicit RecordingApplet(QObject *parent = nullptr)
        : DAppletDock(parent)
    {}

    QStringList calls() const { return m_calls; }

    bool load() override { return record(QStringLiteral("load")); }
    bool init() override { return record(QStringLiteral("init")); }

    DockItemInfo dockItemInfo() override
    {
        return {QStringLiteral("recording"),
                QStringLiteral("Recording"),
                QStringLiteral("recording-key"),
                QStringLiteral("recording-setting"),
                QStringLiteral("/icons/recording.svg"),
                true};
    }

private:
    // The plugin id shows that the metadata arrived before the step ran.
    bool record(const QString &step)
    {
        m_calls << step + QLatin1Char(':') + pluginId();
        return step != QLatin1String(DOCK_TEST_FAILING_STEP);
    }

    QStringList m_calls;
};

} // namespace ds::dock

DS_DOCK_APPLET_FACTORY(RecordingApplet)
#include "recordingapplet.moc"
