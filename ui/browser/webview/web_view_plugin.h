#pragma once
// The contract between the browser window and the web engine plugin. The window links
// only Qt Widgets; everything that needs the engine lives behind these interfaces in a
// plugin loaded on first need, so a run that never uses the browser never loads it.
// Only Qt Core/Widgets types cross this boundary.

#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <functional>

class QObject;
class QWidget;

namespace vantrel {

// A browser that is never shown and takes the new windows of a view. Before it loads
// anything it asks its before-navigate handler, which may cancel the navigation.
class WebPopup {
public:
    using BeforeNavigate = std::function<void(const QUrl& url, bool& cancel)>;

    virtual ~WebPopup() = default;
    virtual void setBeforeNavigate(BeforeNavigate handler) = 0;
};

// An embedded browser, owned by the widget it was created in.
class WebView {
public:
    struct Events {
        // A navigation of the page has been committed.
        std::function<void(const QUrl& url)> navigateComplete;
        // The page is about to open a new window: set `popup` to the browser that takes
        // it, or leave it empty (or set `cancel`) to open nothing.
        std::function<void(WebPopup*& popup, bool& cancel)> newWindow;
        // The page tried to go to an address that is not http or https, and was stopped.
        std::function<void(const QUrl& url)> navigationRefused;
    };

    virtual ~WebView() = default;
    virtual QWidget* widget() = 0;
    virtual void setEvents(Events events) = 0;
    // Starts loading `address` as the engine reads a typed address. Returns an empty string
    // when the engine took it, otherwise the reason it refused (an address that is not
    // http or https among them).
    virtual QString navigate(const QString& address) = 0;
    // A silent browser shows no dialog boxes of its own (script dialogs, file pickers).
    virtual void setSilent(bool silent) = 0;
    virtual QUrl url() const = 0;
};

class WebViewPlugin {
public:
    virtual ~WebViewPlugin() = default;
    // Both objects belong to their Qt parent and die with it.
    virtual WebView* createView(QWidget* parent) = 0;
    virtual WebPopup* createPopup(QObject* owner) = 0;
};

} // namespace vantrel

#define VantrelWebViewPlugin_iid "org.vantrel.WebViewPlugin/1.0"
Q_DECLARE_INTERFACE(vantrel::WebViewPlugin, VantrelWebViewPlugin_iid)
