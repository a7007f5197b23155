#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

class HostedApplet;

// For scripts and tests: every second, one JSON line per applet on standard output,
// {"applet": <plugin id>, "properties": {<name>: <value>, ...}} with every property of the
// applet object that QML can read; object-valued properties are left out.
class StatusPrinter : public QObject
{
    Q_OBJECT

public:
    explicit StatusPrinter(QList<HostedApplet *> applets, QObject *parent = nullptr);

    // Prints at once, then every second.
    void start();
    static QJsonObject propertiesOf(const QObject *object);

private:
    void printAll() const;

    QList<HostedApplet *> m_applets;
    QTimer m_timer;
};
