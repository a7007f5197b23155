#pragma once

#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// One test player process on the test's private bus, and the orders the test gives it. The
// orders are blocking calls from the test's own connection, so a signal the player emits for an
// order has reached the test's connection when the order returns.
class PlayerProcess
{
public:
    explicit PlayerProcess(const QString &name, const QStringList &options = {});
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess &) = delete;
    PlayerProcess &operator=(const PlayerProcess &) = delete;

    static const QString PlayerInterface;
    static const QString RootInterface;

    // Whether any MPRIS name is owned on the bus, by a player of an earlier test for instance.
    static bool anyPlayerOnBus();

    // Starts the player and waits until it serves (and, unless deferred, owns its name).
    bool start();
    QString busName() const;
    QString uniqueName() const;

    // Stores the values; announces them with "PropertiesChanged" when asked to.
    bool change(const QVariantMap &values, const QStringList &invalidated = {},
                bool announce = true, const QString &interface = PlayerInterface);
    bool remove(const QStringList &names, const QString &interface = PlayerInterface);
    bool emitPropertiesChanged(const QVariantList &arguments);
    bool emitSeeked(qint64 position);
    bool failGetAll(bool fail);
    bool publish();
    // Owns or releases a further name ("org.mpris.MediaPlayer2.<name>") on the same connection.
    bool ownName(const QString &name);
    bool releaseName(const QString &name);
    QStringList calls();
    bool clearCalls();

    void suspend();
    void resume();
    void quit();

private:
    QDBusMessage order(const QString &method, const QVariantList &arguments = {});
    bool ordered(const QString &method, const QVariantList &arguments = {});

    QProcess m_process;
    QString m_busName;
    QString m_uniqueName;
    QStringList m_options;
    bool m_suspended = false;
};
