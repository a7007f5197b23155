#pragma once

#include <QObject>

class QProcess;

// Takes over child processes whose owner goes away, kills them and releases each once it has
// ended, so no destructor waits for a child and none is left a zombie or an orphan.
class ChildReaper : public QObject
{
    Q_OBJECT

public:
    // Kills the process and keeps it until it has ended and been reaped.
    static void adopt(QProcess *process);

private:
    explicit ChildReaper(QObject *parent);
    static ChildReaper *instance();
};
