#pragma once
// Pages of the embedded browser. A silent page answers script dialogs itself and shows
// nothing; the pop-up page takes a view's new windows and lets its handler decide, before
// anything loads, where the address goes.

#include "web_view_plugin.h"

#include <QWebEnginePage>

#include <functional>

namespace vantrel {

class SilentPage : public QWebEnginePage {
    Q_OBJECT
public:
    // The window's own view asks this for the page that takes a new window.
    using NewWindow = std::function<QWebEnginePage*()>;

    SilentPage(QWebEngineProfile* profile, QObject* parent);

    void setSilent(bool silent) { silent_ = silent; }
    bool silent() const { return silent_; }
    void setNewWindow(NewWindow handler) { newWindow_ = std::move(handler); }
    // Told of each main-frame navigation stopped for its scheme.
    void setRefused(std::function<void(const QUrl&)> handler) { refused_ = std::move(handler); }

protected:
    // The page goes to http and https addresses only: a remote page that sends it to a
    // file:// address (or any other scheme) is stopped.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    // Silent from the start: the window switches silence on as each navigation commits,
    // but the engine reports the commit and the page's first script dialog through
    // different channels, and a hidden window must never risk a dialog in between.
    bool silent_ = true;
    NewWindow newWindow_;
    std::function<void(const QUrl&)> refused_;
};

// http and https, the only addresses the browser window goes to; the empty page a new
// view or window starts on is no address of anyone's and passes too.
bool isWebAddress(const QUrl& url);
bool isEmptyPage(const QUrl& url);

class PopupPage : public SilentPage, public WebPopup {
    Q_OBJECT
public:
    PopupPage(QWebEngineProfile* profile, QObject* parent);

    void setBeforeNavigate(BeforeNavigate handler) override {
        beforeNavigate_ = std::move(handler);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    BeforeNavigate beforeNavigate_;
};

} // namespace vantrel
