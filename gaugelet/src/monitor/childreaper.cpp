#include "childreaper.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

void ChildReaper::adopt(QProcess *process)
{
    if (!process)
        return;
    process->disconnect();
    ChildReaper *reaper = instance();
    if (process->state() == QProcess::NotRunning || !reaper) {
        // Nothing to wait for; without an application there is no event loop to reap in.
        process->deleteLater();
        return;
    }
    process->setParent(reaper);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

ChildReaper::ChildReaper(QObject *parent)
    : QObject(parent)
{}

// One per application, living as long as its event loop.
ChildReaper *ChildReaper::instance()
{
    static QPointer<ChildReaper> reaper;
    if (!reaper && QCoreApplication::instance())
        reaper = new ChildReaper(QCoreApplication::instance());
    return reaper;
}
