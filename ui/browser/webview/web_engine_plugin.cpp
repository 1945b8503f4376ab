#include "web_engine_plugin.h"

#include "engine_view.h"
#include "silent_page.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

// Exported by Qt WebEngine 6.4, declared only in its private headers.
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

namespace vantrel {

namespace {

// The pages are the developer's server's and whatever it links to: a page saved or opened
// locally reads no other file and no remote address, and plug-ins stay off. Scripts still
// open windows unasked, as the window's pop-ups (kept in the view) rely on.
void restrictPages(QWebEngineSettings& settings) {
    settings.setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings.setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings.setAttribute(QWebEngineSettings::PluginsEnabled, false);
}

// Loaded after the application object exists, the engine misses the set-up it normally
// does at program start: it has no global OpenGL share context, and 6.4 dereferences that
// context while starting up (crash on the first view; fixed in 6.5.1). Switching off the
// logging category that makes it look would only hide the crash and leave the engine
// without the context it shares its frames through; this call gives it the context, the
// same way as at start-up, only now, when the browser is first needed.
void prepareEngine() {
    static const bool prepared = [] {
        QtWebEngineCore::initialize();
        restrictPages(*QWebEngineProfile::defaultProfile()->settings());
        return true;
    }();
    (void)prepared;
}

} // namespace

WebView* WebEnginePlugin::createView(QWidget* parent) {
    prepareEngine();
    return new EngineView(parent);
}

WebPopup* WebEnginePlugin::createPopup(QObject* owner) {
    prepareEngine();
    // Same profile as the view: the engine only hands a new window to a page of the
    // profile that opened it.
    return new PopupPage(QWebEngineProfile::defaultProfile(), owner);
}

} // namespace vantrel
