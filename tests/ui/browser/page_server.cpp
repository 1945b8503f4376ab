#include "page_server.h"

#include <QHostAddress>
#include <QTcpSocket>

PageServer::PageServer() {
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        qFatal("page server cannot listen on 127.0.0.1");
    }
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString PageServer::url(const QString& target) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(target);
}

bool PageServer::received(const QByteArray& method, const QByteArray& target) const {
    for (const ServedRequest& request : requests_) {
        if (request.method == method && request.target == target) {
            return true;
        }
    }
    return false;
}

void PageServer::serve(QTcpSocket* socket) {
    // One request per connection; wait until the head and the announced body are in.
    const QByteArray data = socket->peek(socket->bytesAvailable());
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return;
    }
    ServedRequest request;
    request.head = data.left(headEnd);
    qsizetype length = 0;
    for (const QByteArray& line : request.head.split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    if (data.size() < headEnd + 4 + length) {
        return;
    }
    socket->read(headEnd + 4 + length);
    request.body = data.mid(headEnd + 4, length);
    const QList<QByteArray> requestLine = request.head.left(request.head.indexOf('\r')).split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    requests_.append(request);

    const QByteArray path = request.target.split('?').front();
    const QByteArray html = pages_.value(path, "<html><body>page</body></html>");
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(html.size()) + "\r\nConnection: close\r\n\r\n" + html);
    socket->disconnectFromHost();
}
