#pragma once

#include <QObject>
#include <QString>

#include <memory>

class MachineFixture;

// The fixture machine as the QML tests see it (FixtureMachine in GaugeletTest 1.0): its figures
// move between two refreshes of the applet, which reads it through GAUGELET_ROOT_PREFIX, set
// here for as long as the object lives (create it before the applet).
class MachineControl : public QObject
{
    Q_OBJECT

public:
    explicit MachineControl(QObject *parent = nullptr);
    ~MachineControl() override;

    // Back to the figures every test starts from.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void writeCpu(double busyJiffies, double idleJiffies);
    Q_INVOKABLE void writeMemory(double totalKb, double availableKb);
    Q_INVOKABLE void writeUptime(const QString &content);
    // Where a screenshot for review goes: <build>/screenshots/gaugelet/<name>.
    Q_INVOKABLE QString screenshotPath(const QString &name) const;

private:
    std::unique_ptr<MachineFixture> m_fixture;
};
