/*
 * Backs the FixtureMachine QML type: it owns a MachineFixture, exports its root as
 * GAUGELET_ROOT_PREFIX from construction on, and hands the figures QML sends to the fixture's
 * writers.
 */
#include "machinecontrol.h"

#include <machinefixture.h>

#include <QDir>

MachineControl::MachineControl(QObject *parent)
    : QObject(parent)
    , m_fixture(std::make_unique<MachineFixture>())
{
    m_fixture->tree.setEnv("GAUGELET_ROOT_PREFIX", m_fixture->root().toLocal8Bit());
}

MachineControl::~MachineControl() = default;

void MachineControl::reset()
{
    m_fixture->writeCpu(100, 900);
    // 8 GiB total and 6 GiB available, in kB.
    m_fixture->writeMemory(8 * 1024 * 1024, 6 * 1024 * 1024);
    m_fixture->writeUptime("3725.50 7000.00\n");
}

void MachineControl::writeCpu(double busyJiffies, double idleJiffies)
{
    // QML numbers arrive as double, and the cast drops any fraction.
    m_fixture->writeCpu(quint64(busyJiffies), quint64(idleJiffies));
}

void MachineControl::writeMemory(double totalKb, double availableKb)
{
    m_fixture->writeMemory(quint64(totalKb), quint64(availableKb));
}

void MachineControl::writeUptime(const QString &content)
{
    m_fixture->writeUptime(content.toUtf8());
}

QString MachineControl::screenshotPath(const QString &name) const
{
    const QString folder = QStringLiteral(DOCK_BINARY_DIR "/screenshots/gaugelet");
    // Creates the folder on each call and keeps an existing one.
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}
