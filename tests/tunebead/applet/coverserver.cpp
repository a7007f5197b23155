#include "coverserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

constexpr int kTrickleIntervalMs = 50;

QByteArray header(int status, qint64 length)
{
    const QByteArray reason =
        status == 200 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Not Found");
    return QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(status) + ' ' + reason +
           QByteArrayLiteral("\r\nContent-Type: application/octet-stream\r\nContent-Length: ") +
           QByteArray::number(length) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n");
}

} // namespace

CoverServer::CoverServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CoverServer::onNewConnection);
}

bool CoverServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

QString CoverServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void CoverServer::serve(const QString &path, const QByteArray &body)
{
    m_bodies.insert(path, body);
}

void CoverServer::hold(const QString &path)
{
    m_held.insert(path);
}

void CoverServer::release(const QString &path)
{
    m_held.remove(path);
    const QList<QTcpSocket *> sockets = m_waiting.take(path);
    for (QTcpSocket *socket : sockets) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            answer(socket, path);
    }
}

void CoverServer::trickle(const QString &path, const QByteArray &body)
{
    m_bodies.insert(path, body);
    m_trickled.insert(path);
}

void CoverServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            ++m_closed;
            m_pending.remove(socket);
            for (auto &sockets : m_waiting)
                sockets.removeAll(socket);
            socket->deleteLater();
        });
    }
}

void CoverServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &pending = m_pending[socket];
    pending += socket->readAll();
    if (!pending.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
    pending.clear();
    // Bodies are served by path; a query (a lyrics lookup's) does not choose among them.
    const QByteArray target = requestLine.value(1);
    const qsizetype query = target.indexOf('?');
    const QString path = QString::fromLatin1(query < 0 ? target : target.left(query));
    m_requestTargets << QString::fromLatin1(target);
    m_requested << path;
    Q_EMIT requested(path);
    if (m_held.contains(path))
        m_waiting[path] << socket;
    else
        answer(socket, path);
}

void CoverServer::answer(QTcpSocket *socket, const QString &path)
{
    if (!m_bodies.contains(path)) {
        socket->write(header(404, 0));
        socket->disconnectFromHost();
        return;
    }
    const QByteArray body = m_bodies.value(path);
    if (m_trickled.contains(path)) {
        startTrickle(socket, body);
        return;
    }
    socket->write(header(200, body.size()) + body);
    socket->disconnectFromHost();
}

void CoverServer::startTrickle(QTcpSocket *socket, const QByteArray &body)
{
    socket->write(header(200, body.size()));
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, body, sent, timer]() {
        if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid(*sent, 1));
        ++*sent;
    });
    timer->start(kTrickleIntervalMs);
}
