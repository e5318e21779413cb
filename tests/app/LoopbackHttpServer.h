/*
 * Answers HTTP requests from a table of prepared routes and counts them by path. A test registers
 * routes with serve, builds addresses with url and afterwards reads the counters. Each connection
 * is collected in read until its request header is complete, then gets one answer and is closed.
 * Everything runs through Qt signals, so the event loop must be running for a request to be
 * answered.
 */
#pragma once
// A small HTTP/1.0 server on 127.0.0.1 for the download tests, served by the test's own event
// loop: each path answers with a fixed status, headers and body, or never answers (a stalled
// server). Unknown paths answer 404.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

class LoopbackHttpServer
{
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool sendLength = true; // without it the body ends when the connection closes
        bool stall = false;
    };

    LoopbackHttpServer()
    {
        // Port 0 lets the system pick a free port, so servers running side by side do not collide;
        // url() reads the number actually assigned.
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }

    bool isListening() const { return m_server.isListening(); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void serve(const QString& path, const Route& route) { m_routes.insert(path, route); }
    void serve(const QString& path, int status, const QByteArray& body)
    {
        Route route;
        route.status = status;
        route.body = body;
        serve(path, route);
    }
    // Counts each complete request header, including those that got a 404 or were left stalled; a
    // path not yet requested gives 0.
    int requests(const QString& path) const { return m_requests.value(path); }
    int totalRequests() const
    {
        int total = 0;
        for (int count : m_requests)
            total += count;
        return total;
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // The server owns its sockets until it is destroyed, so closed ones are released here.
            // deleteLater is used because the socket is still emitting its signal.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so the bytes are gathered per socket until the
        // blank line that ends the header.
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /a.bin HTTP/1.0" splits into three words, of which the second is the path, with any
        // query string still attached. The words are copies, which matters because the next line
        // removes the entry that request refers to.
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
        ++m_requests[path];
        // This 404 route is the default for the lookup below, so a registered path replaces it
        // completely.
        Route route;
        route.status = 404;
        route.body = "not here";
        route = m_routes.value(path, route);
        // The request has been counted, but the connection stays open without a single byte of
        // answer, so the client has to give up by itself.
        if (route.stall)
            return;
        QByteArray answer = "HTTP/1.0 " + QByteArray::number(route.status) + " Status\r\n";
        for (const auto& header : route.headers)
            answer += header.first + ": " + header.second + "\r\n";
        if (route.sendLength)
            answer += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        answer += "Connection: close\r\n\r\n" + route.body;
        socket->write(answer);
        // Closes only after the pending bytes have been written, so a large body is not cut off.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_requests;
    QHash<QTcpSocket*, QByteArray> m_pending;
};
