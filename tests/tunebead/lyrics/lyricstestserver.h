#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A lyrics server on 127.0.0.1 for tests: records every request and answers each one as the
// test decides, including never.
class LyricsTestServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QUrl url;
        QMap<QByteArray, QByteArray> headers;
    };

    struct Response
    {
        int status = 200;
        QByteArray body;
        // Without a length the body ends when the connection closes.
        bool sendLength = true;
        bool answer = true;
    };

    using Handler = std::function<Response(const Request &)>;

    static Response json(const QByteArray &body) { return Response{200, body, true, true}; }
    static Response status(int code) { return Response{code, QByteArrayLiteral("{}"), true, true}; }
    static Response silence() { return Response{200, QByteArray(), true, false}; }

    explicit LyricsTestServer(QObject *parent = nullptr);

    bool listen();
    // Address of a path on this server ("/api/get").
    QString address(const QString &pathAndQuery) const;

    void respondWith(Response response);
    void respondWith(Handler handler);

    QList<Request> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }

Q_SIGNALS:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Response &response);

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QMap<QTcpSocket *, QByteArray> m_pending;
};
