#pragma once
// The browser window: an address field, a go button and a web view that keeps every
// new-window request in itself. Created hidden at start-up; the web engine is loaded
// only when the browser is first needed, so a run that never uses it pays nothing.

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QUrl;

namespace vantrel {
class WebPopup;
class WebView;
class WebViewPlugin;
} // namespace vantrel

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    QWidget* WebBrowser1 = nullptr; // fills the window; holds the engine's view once loaded
    QLineEdit* Edit1 = nullptr;     // address field; carries the stored "llurl" value
    QPushButton* Button1 = nullptr; // "转到": navigate to the address field's text
    // Along the bottom, over the page: what the window refused to open. Hidden until a
    // refusal, and again once a page has loaded.
    QLabel* StatusLabel = nullptr;

    // Where errors that end a handler go; unset, they reach the standard error box.
    std::function<void(const QString& message)> errorReporter;

    // The engine's view, or null before the browser is first needed.
    vantrel::WebView* webView() const { return view_; }
    // The pop-up browser, or null before the first new-window request.
    vantrel::WebPopup* popupBrowser() const { return tempWB; }

public slots:
    void Button1Click();

public:
    void WebBrowser1NavigateComplete2(const QUrl& url);
    void WebBrowser1NewWindow2(vantrel::WebPopup*& ppDisp, bool& cancel);
    void tempWBBeforeNavigate2(const QUrl& url, bool& cancel);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool ensureBrowser();
    bool navigateBrowser(const QString& address);
    void sayRefused(const QUrl& url);
    void placeStatus();
    void reportError(const QString& message);

    vantrel::WebViewPlugin* engine_ = nullptr;
    vantrel::WebView* view_ = nullptr;
    vantrel::WebPopup* tempWB = nullptr; // owned by this window once made
};

extern TForm2* Form2;
