/*
 * Serves HTTP on the loopback interface for tests. Each accepted socket buffers bytes until the
 * blank line that ends the headers; the request line and headers are then parsed into a Request,
 * recorded, and passed to the current handler. The handler's Response sets the status, body and
 * Content-Length, or with answer false leaves the socket open and unanswered. The default handler
 * replies 404 until respondWith replaces it.
 */
#include "lyricstestserver.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    default:
        return QByteArrayLiteral("Status");
    }
}

} // namespace

LyricsTestServer::LyricsTestServer(QObject *parent)
    : QObject(parent)
    , m_handler([](const Request &) { return status(404); })
{
    connect(&m_server, &QTcpServer::newConnection, this, &LyricsTestServer::onNewConnection);
}

bool LyricsTestServer::listen()
{
    // The port is left to the system to pick; address() reads back whichever port was chosen.
    return m_server.listen(QHostAddress::LocalHost);
}

QString LyricsTestServer::address(const QString &pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(pathAndQuery);
}

void LyricsTestServer::respondWith(Response response)
{
    m_handler = [response](const Request &) {
        return response;
    };
}

void LyricsTestServer::respondWith(Handler handler)
{
    m_handler = std::move(handler);
}

void LyricsTestServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Parenting to this object destroys sockets that are never answered along with the server.
        socket->setParent(this);
        m_pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void LyricsTestServer::onReadyRead(QTcpSocket *socket)
{
    // Once a socket's request has been parsed its entry is gone, so any later bytes are drained
    // and dropped; each connection yields at most one request.
    if (!m_pending.contains(socket)) {
        socket->readAll();
        return;
    }
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // The entry is removed only after the lines are copied out, because removing it invalidates
    // the buffer reference.
    m_pending.remove(socket);
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    // The request target is joined to this server's address, so request.url is absolute.
    request.url = QUrl(address(QString::fromLatin1(requestLine.value(1))));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Names are lowercased; trimming also drops the '\r' left by splitting on '\n'. A repeated
        // name keeps its last value.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    m_requests << request;
    const Response response = m_handler(request);
    // The signal comes after the request is recorded and the handler has run, but before any reply
    // is written.
    Q_EMIT requestReceived();
    if (response.answer)
        answer(socket, response);
}

void LyricsTestServer::answer(QTcpSocket *socket, const Response &response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) +
                      "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (response.sendLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    socket->write(head + "\r\n");
    socket->write(response.body);
    // Closing ends a body sent without Content-Length.
    socket->disconnectFromHost();
}
