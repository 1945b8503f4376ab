#include "ui/browser/Unit2.h"

#include "ui/common/dialogs.h"

#include "ui/browser/webview/web_view_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QVBoxLayout>

TForm2* Form2 = nullptr;

namespace {

constexpr QRect kOuterGeometry(249, 141, 832, 690);

// Beside the executable, so a copied program finds its own engine and never another.
QString enginePluginPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/vantrel_webview");
}

} // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("浏览器"));
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    // Before the window is first shown its frame is unknown: the outer size is settled
    // in showEvent.
    move(kOuterGeometry.topLeft());
    resize(kOuterGeometry.size());

    // Created first so that the address field and the button lie above it.
    WebBrowser1 = new QWidget(this);
    WebBrowser1->setGeometry(rect());
    WebBrowser1->setFocusPolicy(Qt::StrongFocus);
    auto* browserLayout = new QVBoxLayout(WebBrowser1);
    browserLayout->setContentsMargins(0, 0, 0, 0);

    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(4, 4, 393, 21);

    Button1 = new QPushButton(QStringLiteral("转到"), this);
    Button1->setGeometry(408, 4, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);

    StatusLabel = new QLabel(this);
    StatusLabel->setAutoFillBackground(true);
    StatusLabel->hide();

    setTabOrder(WebBrowser1, Edit1);
    setTabOrder(Edit1, Button1);
}

TForm2::~TForm2() = default;

void TForm2::Button1Click() {
    if (ensureBrowser()) {
        navigateBrowser(Edit1->text());
    }
}

void TForm2::WebBrowser1NavigateComplete2(const QUrl&) {
    view_->setSilent(true);
    StatusLabel->hide();
}

void TForm2::WebBrowser1NewWindow2(vantrel::WebPopup*& ppDisp, bool&) {
    if (!tempWB) {
        tempWB = engine_->createPopup(this);
    }
    tempWB->setBeforeNavigate(
        [this](const QUrl& url, bool& cancel) { tempWBBeforeNavigate2(url, cancel); });
    ppDisp = tempWB;
}

// The pop-up itself never loads anything: a web address goes to the view, any other is
// refused there and said in the status, never in a box a page could open again and again.
void TForm2::tempWBBeforeNavigate2(const QUrl& url, bool& cancel) {
    cancel = true;
    if (url.isEmpty() || url == QUrl(QStringLiteral("about:blank"))) {
        return;
    }
    const QString refused = view_->navigate(url.toString(QUrl::FullyEncoded));
    if (!refused.isEmpty()) {
        sayRefused(url);
    }
}

void TForm2::sayRefused(const QUrl& url) {
    StatusLabel->setText(
        QStringLiteral("已拒绝打开 %1：只能打开 http 和 https 网址").arg(url.toDisplayString()));
    placeStatus();
    StatusLabel->show();
    StatusLabel->raise();
}

void TForm2::placeStatus() {
    const int height = StatusLabel->sizeHint().height();
    StatusLabel->setGeometry(0, this->height() - height, width(), height);
}

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QSize frame = frameGeometry().size() - size();
    if (!frame.isEmpty()) {
        resize(kOuterGeometry.size() - frame);
    }
    ensureBrowser();
}

void TForm2::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    WebBrowser1->setGeometry(rect());
    placeStatus();
}

bool TForm2::ensureBrowser() {
    if (view_) {
        return true;
    }
    QPluginLoader loader(enginePluginPath());
    engine_ = qobject_cast<vantrel::WebViewPlugin*>(loader.instance());
    if (!engine_) {
        reportError(QStringLiteral("无法加载浏览器组件 %1：%2")
                        .arg(QDir::toNativeSeparators(enginePluginPath()), loader.errorString()));
        return false;
    }
    view_ = engine_->createView(WebBrowser1);
    view_->setEvents({
        [this](const QUrl& url) { WebBrowser1NavigateComplete2(url); },
        [this](vantrel::WebPopup*& popup, bool& cancel) { WebBrowser1NewWindow2(popup, cancel); },
        [this](const QUrl& url) { sayRefused(url); },
    });
    WebBrowser1->layout()->addWidget(view_->widget());
    WebBrowser1->setFocusProxy(view_->widget());
    return true;
}

bool TForm2::navigateBrowser(const QString& address) {
    const QString refused = view_->navigate(address);
    if (!refused.isEmpty()) {
        reportError(refused);
    }
    return refused.isEmpty();
}

void TForm2::reportError(const QString& message) {
    if (errorReporter) {
        errorReporter(message);
    } else {
        vantrel::ui::showStandardErrorBox(this, message.toLocal8Bit().toStdString());
    }
}
