#pragma once

#include <QDBusVirtualObject>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

// A scriptable MPRIS player for the tests, run as a process of its own: serves the root and
// Player interfaces with org.freedesktop.DBus.Properties at "/org/mpris/MediaPlayer2", records
// every call it receives, and takes orders on the interface "org.tunebead.test.Player" at the
// same path (change or drop properties, emit raw signals, fail "GetAll", own or release its name
// and further names).
class TestPlayer : public QDBusVirtualObject
{
    Q_OBJECT

public:
    TestPlayer(const QString &busName, bool replaceOwner, QObject *parent = nullptr);

    void setValue(const QString &interface, const QString &name, const QVariant &value);
    void removeValue(const QString &interface, const QString &name);
    // Requests the bus name, taking it over from an owner that allows it when asked to.
    bool publish(const QDBusConnection &connection) const;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    bool handleControl(const QDBusMessage &message, const QDBusConnection &connection);
    void handleProperties(const QDBusMessage &message, const QDBusConnection &connection);
    void handlePlayerMethod(const QDBusMessage &message, const QDBusConnection &connection);
    void record(const QDBusMessage &message);
    void emitPropertiesChanged(const QDBusConnection &connection, const QVariantList &arguments);

    QString m_busName;
    bool m_replaceOwner = false;
    bool m_failGetAll = false;
    QHash<QString, QVariantMap> m_properties;
    QStringList m_calls;
};
