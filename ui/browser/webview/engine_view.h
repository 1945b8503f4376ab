#pragma once
// The embedded browser as the window sees it: a web engine view on a silent page.

#include "web_view_plugin.h"

#include <QWebEngineView>

namespace vantrel {

class SilentPage;

class EngineView : public QWebEngineView, public WebView {
    Q_OBJECT
public:
    explicit EngineView(QWidget* parent);

    QWidget* widget() override { return this; }
    void setEvents(Events events) override;
    QString navigate(const QString& address) override;
    void setSilent(bool silent) override;
    QUrl url() const override { return QWebEngineView::url(); }

private:
    QWebEnginePage* takeNewWindow();

    SilentPage* page_;
    Events events_;
};

} // namespace vantrel
