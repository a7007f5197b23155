#pragma once

#include <dappletdock.h>

#include <QStringList>

namespace ds::dock {

// Test applet: records what the host calls and when, and fails at the step its build names.
class RecordingApplet : public ds::DAppletDock
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls CONSTANT)

public:
    explicit RecordingApplet(QObject *parent = nullptr);

    QStringList calls() const;

    bool load() override;
    bool init() override;
    DockItemInfo dockItemInfo() override;

private:
    bool record(const QString &step);

    QStringList m_calls;
};

} // namespace ds::dock
