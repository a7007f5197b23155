#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>

class QTcpSocket;
class QTimer;

// An image server on 127.0.0.1 for the cover tests: serves a body per path, holds the answer
// of a path until the test releases it, or trickles a body a few bytes at a time.
class CoverServer : public QObject
{
    Q_OBJECT

public:
    explicit CoverServer(QObject *parent = nullptr);

    bool listen();
    QString url(const QString &path) const;

    void serve(const QString &path, const QByteArray &body);
    // Answers requests for the path only once release() is called.
    void hold(const QString &path);
    void release(const QString &path);
    // Announces the body's length, then sends a byte every 50 ms.
    void trickle(const QString &path, const QByteArray &body);

    QStringList requestedPaths() const { return m_requested; }
    // Paths with their queries.
    QStringList requestTargets() const { return m_requestTargets; }
    // Connections the client has closed (aborted fetches among them).
    int closedConnections() const { return m_closed; }

Q_SIGNALS:
    void requested(const QString &path);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QString &path);
    void startTrickle(QTcpSocket *socket, const QByteArray &body);

    QTcpServer m_server;
    QHash<QString, QByteArray> m_bodies;
    QSet<QString> m_held;
    QSet<QString> m_trickled;
    QHash<QString, QList<QTcpSocket *>> m_waiting;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QStringList m_requested;
    QStringList m_requestTargets;
    int m_closed = 0;
};
