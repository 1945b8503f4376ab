#include "silent_page.h"

#include <QWebEngineCertificateError>

namespace vantrel {

SilentPage::SilentPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    // A certificate the engine doubts is refused, whatever the silence: accepting it
    // unseen would hand the page to whoever sits in the middle.
    connect(this, &QWebEnginePage::certificateError, this,
            [](QWebEngineCertificateError error) { error.rejectCertificate(); });
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isEmptyPage(const QUrl& url) {
    return url.isEmpty() || url == QUrl(QStringLiteral("about:blank"));
}

bool SilentPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isMainFrame && !isWebAddress(url) && !isEmptyPage(url)) {
        if (refused_) {
            refused_(url);
        }
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* SilentPage::createWindow(WebWindowType) {
    return newWindow_ ? newWindow_() : nullptr;
}

void SilentPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
    if (!silent_) {
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
    }
}

bool SilentPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
    // Unanswered, a question is declined, as if the dialog had been dismissed.
    return !silent_ && QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool SilentPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                  const QString& defaultValue, QString* result) {
    return !silent_ && QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

QStringList SilentPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                    const QStringList& acceptedMimeTypes) {
    if (silent_) {
        return {};
    }
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

void SilentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                          const QString&) {
    // Script errors are the page's business; the program keeps no log.
}

PopupPage::PopupPage(QWebEngineProfile* profile, QObject* parent) : SilentPage(profile, parent) {}

bool PopupPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    bool cancel = false;
    if (beforeNavigate_) {
        beforeNavigate_(url, cancel);
    }
    return !cancel;
}

} // namespace vantrel
