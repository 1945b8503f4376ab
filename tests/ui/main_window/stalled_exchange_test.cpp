// A server that takes the request and answers nothing: while the submission waits on
// it, the window must keep repainting (never look hung), and once the server gives up
// the result area says so.

#include "window_fixture.h"

#include "loopback_server.h"
#include "message/notices.h"
#include "message/system_text.h"

#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;
using vantrel::testing::WindowFixture;

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class StalledExchangeTest : public QObject {
    Q_OBJECT
private slots:
    void windowRepaintsWhileTheServerSaysNothing();
};

void StalledExchangeTest::windowRepaintsWhileTheServerSaysNothing() {
    std::atomic<bool> requestArrived{false};
    std::atomic<bool> released{false};
    LoopbackServer server([&](LoopbackConnection& connection) {
        connection.readRequest();
        requestArrived = true;
        // Silent until the test has seen what it needs; the limit is only a hang guard.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!released && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        connection.close(); // and never a byte of answer
    });
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit1->setText(QString::fromStdString(server.url("/wx")));
    w.Edit5->setText(QStringLiteral("kw"));
    PaintCounter counter;
    w.Memo2->viewport()->installEventFilter(&counter);

    // Inside the wait: ask for a repaint, and release the server once two requested
    // repaints have been painted while it was still silent.
    int paintsWhileSilent = -1;
    int requested = 0;
    QTimer during;
    during.setInterval(1);
    connect(&during, &QTimer::timeout, this, [&] {
        if (!requestArrived || released) {
            return;
        }
        if (paintsWhileSilent < 0) {
            paintsWhileSilent = counter.paints;
        }
        if (counter.paints - paintsWhileSilent >= 2) {
            released = true;
            return;
        }
        if (counter.paints - paintsWhileSilent >= requested) {
            ++requested;
            w.Memo2->viewport()->update();
        }
    });
    during.start();

    QTest::mouseClick(w.Button1, Qt::LeftButton);
    during.stop();

    QVERIFY2(released, "the window did not repaint while the exchange waited");
    QVERIFY(counter.paints - paintsWhileSilent >= 2);
    const std::string notice =
        vantrel::systemFromUtf8(vantrel::notices::kTransportConnectionClosed);
    QVERIFY(f.result().find(notice) != std::string::npos);
}

QTEST_MAIN(StalledExchangeTest)
#include "stalled_exchange_test.moc"
