#include "engine_view.h"

#include "silent_page.h"

#include <QWebEngineProfile>

namespace vantrel {

EngineView::EngineView(QWidget* parent)
    : QWebEngineView(parent), page_(new SilentPage(QWebEngineProfile::defaultProfile(), this)) {
    setPage(page_);
    page_->setNewWindow([this] { return takeNewWindow(); });
    page_->setRefused([this](const QUrl& url) {
        if (events_.navigationRefused) {
            events_.navigationRefused(url);
        }
    });
    connect(page_, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (events_.navigateComplete) {
            events_.navigateComplete(url);
        }
    });
}

void EngineView::setEvents(Events events) {
    events_ = std::move(events);
}

QString EngineView::navigate(const QString& address) {
    // An empty text goes on as it is. A full address is taken as written; anything else is
    // read the way a typed address is ("127.0.0.1:8080/x" is a web address).
    const QUrl url =
        address.contains(QStringLiteral("://")) ? QUrl(address) : QUrl::fromUserInput(address);
    if (!address.isEmpty() && !url.isValid()) {
        return QStringLiteral("无效的网址：%1").arg(address);
    }
    if (!address.isEmpty() && !isWebAddress(url)) {
        return QStringLiteral("只能打开 http 和 https 网址：%1").arg(address);
    }
    load(url);
    return {};
}

void EngineView::setSilent(bool silent) {
    page_->setSilent(silent);
}

QWebEnginePage* EngineView::takeNewWindow() {
    WebPopup* popup = nullptr;
    bool cancel = false;
    if (events_.newWindow) {
        events_.newWindow(popup, cancel);
    }
    if (cancel) {
        return nullptr;
    }
    // Only pop-ups made by this plugin can stand in for a page.
    return dynamic_cast<PopupPage*>(popup);
}

} // namespace vantrel
