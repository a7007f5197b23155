#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop on SIGINT and SIGTERM, so applets stop their child processes (cava) as
// on a normal exit.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

private:
    static void onSignal(int signal);

    QSocketNotifier *m_notifier = nullptr;
};
