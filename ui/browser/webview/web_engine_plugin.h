#pragma once
// The plugin object the browser window loads on first need.

#include "web_view_plugin.h"

#include <QObject>

namespace vantrel {

class WebEnginePlugin : public QObject, public WebViewPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VantrelWebViewPlugin_iid FILE "web_engine_plugin.json")
    Q_INTERFACES(vantrel::WebViewPlugin)
public:
    WebView* createView(QWidget* parent) override;
    WebPopup* createPopup(QObject* owner) override;
};

} // namespace vantrel
