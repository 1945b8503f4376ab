// The browser window against pages served from 127.0.0.1. The first two tests must run
// first: they check that nothing loads the engine before the browser is needed.

#include "page_server.h"
#include "process_probe.h"
#include "ui/browser/Unit2.h"
#include "ui/browser/webview/web_view_plugin.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int kEngineWait = 30000; // first start of the engine's helper processes

// Whether anything has put a window on screen besides the ones the test showed.
bool anyWindowShown() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            return true;
        }
    }
    return false;
}

} // namespace

class BrowserWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void createdHiddenWithoutTheEngine();
    void showingTheWindowLoadsTheEngine();
    void goButtonNavigatesToTheFieldText_data();
    void goButtonNavigatesToTheFieldText();
    void refusedAddressesReachTheErrorBox_data();
    void refusedAddressesReachTheErrorBox();
    void newWindowRequestsLoadInTheView_data();
    void newWindowRequestsLoadInTheView();
    void onePopupBrowserServesEveryRequest();
    void onlyWebAddressesOpen_data();
    void onlyWebAddressesOpen();
    void scriptDialogsAreAnsweredSilently();

private:
    // A hidden browser window whose errors are collected rather than shown.
    std::unique_ptr<TForm2> makeWindow();
    void go(TForm2& window, const QString& address);

    PageServer server_;
    QStringList errors_;
};

void BrowserWindowTest::initTestCase() {
    if (runningAsRoot() && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        QSKIP("the web engine refuses to run as root with its sandbox; run through ctest, "
              "whose environment switches the sandbox off for tests");
    }
}

std::unique_ptr<TForm2> BrowserWindowTest::makeWindow() {
    errors_.clear();
    auto window = std::make_unique<TForm2>();
    window->errorReporter = [this](const QString& message) { errors_.append(message); };
    return window;
}

void BrowserWindowTest::go(TForm2& window, const QString& address) {
    window.Edit1->setText(address);
    window.Button1->click();
}

void BrowserWindowTest::createdHiddenWithoutTheEngine() {
    auto window = makeWindow();

    QVERIFY(!libraryLoaded(QStringLiteral("WebEngine")));
    QVERIFY(window->webView() == nullptr);
    QVERIFY(window->isHidden());
    QCOMPARE(window->windowTitle(), QStringLiteral("浏览器"));
    QCOMPARE(window->pos(), QPoint(249, 141));
    QCOMPARE(window->Edit1->geometry(), QRect(4, 4, 393, 21));
    QCOMPARE(window->Button1->geometry(), QRect(408, 4, 75, 25));
    QCOMPARE(window->Button1->text(), QStringLiteral("转到"));
    // The address field and the button lie over the browser, which fills the window
    // and follows its size.
    QCOMPARE(window->childAt(10, 10), window->Edit1);
    QCOMPARE(window->childAt(420, 10), window->Button1);
    QCOMPARE(window->WebBrowser1->geometry(), window->rect());
    QCOMPARE(window->WebBrowser1->nextInFocusChain(), window->Edit1);
    QCOMPARE(window->Edit1->nextInFocusChain(), window->Button1);
}

void BrowserWindowTest::showingTheWindowLoadsTheEngine() {
    auto window = makeWindow();
    QVERIFY(!libraryLoaded(QStringLiteral("WebEngine")));

    // Loaded this late, the engine crashed on its first view in Qt 6.4 unless the plugin
    // prepared it: this is the test of that preparation.
    window->show();

    QVERIFY(errors_.isEmpty());
    QVERIFY(window->webView() != nullptr);
    QVERIFY(libraryLoaded(QStringLiteral("WebEngine")));
    QCOMPARE(window->webView()->widget()->parentWidget(), window->WebBrowser1);
    QCOMPARE(window->WebBrowser1->focusProxy(), window->webView()->widget());
    window->resize(500, 300);
    QCOMPARE(window->WebBrowser1->geometry(), QRect(0, 0, 500, 300));
    QTRY_COMPARE(window->webView()->widget()->size(), QSize(500, 300));
}

void BrowserWindowTest::goButtonNavigatesToTheFieldText_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("full address") << server_.url(QStringLiteral("/go?q=1"))
                                  << QByteArray("/go?q=1");
    QTest::newRow("typed without a scheme")
        << server_.url(QStringLiteral("/typed")).mid(7) << QByteArray("/typed");
}

void BrowserWindowTest::goButtonNavigatesToTheFieldText() {
    QFETCH(QString, address);
    QFETCH(QByteArray, target);
    auto window = makeWindow();

    go(*window, address);

    QTRY_VERIFY_WITH_TIMEOUT(server_.received("GET", target), kEngineWait);
    QTRY_COMPARE(window->webView()->url(), QUrl(server_.url(QString::fromLatin1(target))));
    QVERIFY(errors_.isEmpty());
}

void BrowserWindowTest::refusedAddressesReachTheErrorBox_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");
    QTest::newRow("broken host") << QStringLiteral("http://[::1") << true;
    QTest::newRow("bad port") << QStringLiteral("http://127.0.0.1:99999/") << true;
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << true;
    QTest::newRow("script address") << QStringLiteral("javascript:alert(1)") << true;
    // No stored address: the go button passes the empty text on, and that is no error.
    QTest::newRow("empty") << QString() << false;
}

void BrowserWindowTest::refusedAddressesReachTheErrorBox() {
    QFETCH(QString, address);
    QFETCH(bool, refused);
    auto window = makeWindow();

    go(*window, address);

    QCOMPARE(errors_.size(), refused ? 1 : 0);
    if (refused) {
        QVERIFY2(errors_.front().contains(address), qPrintable(errors_.front()));
    }
    QVERIFY(window->webView() != nullptr);
}

void BrowserWindowTest::newWindowRequestsLoadInTheView_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("link aimed at a new window")
        << QByteArray("<a id='l' href='/target' target='_blank'>next</a>"
                      "<script>document.getElementById('l').click()</script>");
    QTest::newRow("window.open") << QByteArray("<script>window.open('/target')</script>");
    // Post data goes with the pop-up's navigation: the view asks for the address alone.
    QTest::newRow("form posted to a new window")
        << QByteArray("<form method='post' action='/target' target='_blank'>"
                      "<input name='secret' value='s3cret'></form>"
                      "<script>document.forms[0].submit()</script>");
}

void BrowserWindowTest::newWindowRequestsLoadInTheView() {
    QFETCH(QByteArray, page);
    server_.clearRequests();
    const QByteArray start = "/start-" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
    server_.setPage(start, page);
    auto window = makeWindow();

    go(*window, server_.url(QString::fromLatin1(start)));

    QTRY_COMPARE_WITH_TIMEOUT(window->webView()->url(),
                              QUrl(server_.url(QStringLiteral("/target"))), kEngineWait);
    QVERIFY(window->popupBrowser() != nullptr);
    QVERIFY(!anyWindowShown());
    // Once a later page has arrived, so has anything the pop-up might have loaded itself.
    go(*window, server_.url(QStringLiteral("/barrier")));
    QTRY_VERIFY(server_.received("GET", "/barrier"));
    int targetRequests = 0;
    for (const ServedRequest& request : server_.requests()) {
        if (request.target == "/target") {
            ++targetRequests;
            QCOMPARE(request.method, QByteArray("GET"));
            QVERIFY(request.body.isEmpty());
            QVERIFY(!request.head.contains("s3cret"));
        }
    }
    QCOMPARE(targetRequests, 1);
}

void BrowserWindowTest::onePopupBrowserServesEveryRequest() {
    server_.setPage("/first", "<script>window.open('/second')</script>");
    server_.setPage("/second", "<script>window.open('/third')</script>");
    auto window = makeWindow();

    go(*window, server_.url(QStringLiteral("/first")));
    QTRY_COMPARE_WITH_TIMEOUT(window->webView()->url(),
                              QUrl(server_.url(QStringLiteral("/second"))), kEngineWait);
    vantrel::WebPopup* const firstPopup = window->popupBrowser();
    QTRY_COMPARE(window->webView()->url(), QUrl(server_.url(QStringLiteral("/third"))));

    QVERIFY(firstPopup != nullptr);
    QCOMPARE(window->popupBrowser(), firstPopup);
    QVERIFY(!anyWindowShown());
}

// A pop-up goes to the view only when it is http or https: one to a local file or any
// other scheme is refused, loaded neither in the view nor in the pop-up, and the window
// says so in its status line, not in a box a page could open again and again.
void BrowserWindowTest::onlyWebAddressesOpen_data() {
    QTest::addColumn<QUrl>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("local file") << QUrl(QStringLiteral("file:///etc/hostname")) << false;
    QTest::newRow("script") << QUrl(QStringLiteral("javascript:alert(1)")) << false;
    QTest::newRow("data") << QUrl(QStringLiteral("data:text/html,x")) << false;
    QTest::newRow("web page") << QUrl(server_.url(QStringLiteral("/popped"))) << true;
}

void BrowserWindowTest::onlyWebAddressesOpen() {
    QFETCH(QUrl, address);
    QFETCH(bool, opened);
    auto window = makeWindow();
    const QUrl start(server_.url(QStringLiteral("/before-popup")));
    go(*window, start.toString());
    QTRY_COMPARE_WITH_TIMEOUT(window->webView()->url(), start, kEngineWait);

    // What the engine does when the page asks for a new window and the pop-up for its address.
    vantrel::WebPopup* popup = nullptr;
    bool cancel = false;
    window->WebBrowser1NewWindow2(popup, cancel);
    QVERIFY(popup != nullptr);
    window->tempWBBeforeNavigate2(address, cancel);

    QVERIFY(cancel); // the pop-up itself never loads anything
    QVERIFY(errors_.isEmpty());
    if (opened) {
        QTRY_COMPARE(window->webView()->url(), address);
        QVERIFY(!window->StatusLabel->isVisibleTo(window.get()));
    } else {
        QVERIFY(window->StatusLabel->isVisibleTo(window.get()));
        QVERIFY2(window->StatusLabel->text().contains(address.scheme()),
                 qPrintable(window->StatusLabel->text()));
        // A later page arrives and takes the notice away; the refused one never came.
        go(*window, server_.url(QStringLiteral("/after-popup")));
        QTRY_COMPARE(window->webView()->url(), QUrl(server_.url(QStringLiteral("/after-popup"))));
        QVERIFY(!window->StatusLabel->isVisibleTo(window.get()));
    }
}

void BrowserWindowTest::scriptDialogsAreAnsweredSilently() {
    server_.setPage("/dialogs", "<script>alert('a'); var c = confirm('c');"
                                "var p = prompt('p', 'd');"
                                "location.replace('/after?c=' + c + '&p=' + p)</script>");
    auto window = makeWindow();
    // A dialog the engine opened would block the page until closed: close and count it.
    int dialogs = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&dialogs] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++dialogs;
            modal->close();
        }
    });
    watch.start(20);

    go(*window, server_.url(QStringLiteral("/dialogs")));

    QTRY_VERIFY_WITH_TIMEOUT(server_.received("GET", "/after?c=false&p=null"), kEngineWait);
    QCOMPARE(dialogs, 0);
}

QTEST_MAIN(BrowserWindowTest)
#include "browser_window_test.moc"
