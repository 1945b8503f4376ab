#pragma once
// A web server on 127.0.0.1 for the browser's pages. It runs on the test's own event
// loop, answers every connection on its own (the engine keeps spare connections open)
// and records each request as it arrived.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

struct ServedRequest {
    QByteArray method;
    QByteArray target; // path and query
    QByteArray head;   // request line and headers
    QByteArray body;
};

class PageServer : public QObject {
    Q_OBJECT
public:
    PageServer();

    // Serves `html` at `path` (query ignored); other paths get an empty page.
    void setPage(const QByteArray& path, const QByteArray& html) { pages_[path] = html; }
    QString url(const QString& target) const;
    const QList<ServedRequest>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    // Whether a request with this method and target (path and query) has arrived.
    bool received(const QByteArray& method, const QByteArray& target) const;

private:
    void serve(class QTcpSocket* socket);

    QTcpServer server_;
    QHash<QByteArray, QByteArray> pages_;
    QList<ServedRequest> requests_;
};
