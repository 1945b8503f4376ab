#pragma once
// The main window: the fields for the server and the two accounts, the message type,
// the preview of the push message, the submit command and the result area, plus the
// website label with its banner and the side buttons. Thin: the handlers read the
// fields, call the core and show what it returns.

#include "message/push_values.h"
#include "net/http_client.h"
#include "settings/program_settings.h"
#include "ui/main_window/desktop.h"
#include "ui/wait/exchange_guard.h"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <string>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The maker's addresses and the captions that name them (UTF-8).
struct TForm1Links {
    std::string siteCaption;  // Label6
    std::string panelCaption; // Panel1, seen while it holds no banner
    std::string homePage;     // Label6Click
    std::string pluginPage;   // Button3Click
    std::string groupJoin;    // Button5Click
    std::string banner;       // jiazaijpg
};

TForm1Links productionLinks();

// What the window is built with. The defaults are the program's own (but for the browser
// window's field, which the caller hands in); tests point the window at a scratch
// folder, a loopback server and a recording opener instead.
struct TForm1Setup {
    vantrel::settings::SettingsLocation settingsFile = vantrel::settings::programSettingsLocation();
    TForm1Links links = productionLinks();
    // The browser window's address field, required: its text is kept in config.ini with
    // the main window's fields, loaded when the window is first shown, saved on close.
    QLineEdit* browserAddress = nullptr;
    vantrel::ui::AddressOpener openAddress = vantrel::ui::openWithDesktop;
    // Empty: the local clock and the fast system counter.
    vantrel::PushValueGenerator::Clock pushClock;
    vantrel::PushRandom::SeedSource pushSeeds;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(TForm1Setup setup, QWidget* parent = nullptr);
    ~TForm1() override;

    QLabel* Label1 = nullptr;             // "服务器   URL"
    QLineEdit* Edit1 = nullptr;           // server URL
    QLabel* Label2 = nullptr;             // "令牌TOKEN"
    QLineEdit* Edit2 = nullptr;           // token
    QLabel* Label3 = nullptr;             // "粉丝OPENID"
    QLineEdit* Edit3 = nullptr;           // follower OpenID
    QLabel* Label4 = nullptr;             // "公众号    ID"
    QLineEdit* Edit4 = nullptr;           // official account ID
    QRadioButton* RadioButton1 = nullptr; // type 1, text
    QRadioButton* RadioButton2 = nullptr; // type 2, menu click event
    QPushButton* Button1 = nullptr;       // "提交消息": submit
    QLabel* Label5 = nullptr;             // the content row's caption, set by the type switch
    QLineEdit* Edit5 = nullptr;           // content: keyword, menu event key or image address
    QPushButton* Button2 = nullptr;       // "清空调试结果": clear the result area
    QPlainTextEdit* Memo2 = nullptr;      // result area: the reply or the notices
    vantrel::net::HttpClient IdHTTP1;     // the one HTTP client: submission and banner
    QPlainTextEdit* Memo1 = nullptr;      // preview: the push message the next submit sends
    QLabel* Label6 = nullptr;             // website label; hovering shows the banner
    QLabel* Image1 = nullptr;             // the banner picture, stretched over Panel1
    QPushButton* Button3 = nullptr;       // "API插件开发": opens the plug-in page
    QRadioButton* RadioButton3 = nullptr; // type 3, subscribe
    QRadioButton* RadioButton4 = nullptr; // type 4, unsubscribe
    QPushButton* Button4 = nullptr;       // "高级接口调试": the advanced-interface notice
    QPushButton* Button5 = nullptr;       // "开发者群交流": opens the developer group link
    QPushButton* Button6 = nullptr;       // "关于软件版本": the About box
    QPushButton* Button7 = nullptr;       // "复制调试结果": copy the result area
    QRadioButton* RadioButton5 = nullptr; // type 5, image
    QRadioButton* RadioButton6 = nullptr; // type 6, location
    QLineEdit* Edit6 = nullptr;           // location X
    QLineEdit* Edit7 = nullptr;           // location Y
    QLabel* Label7 = nullptr;             // "X"
    QLabel* Label8 = nullptr;             // "Y "
    QLabel* Panel1 = nullptr;             // banner panel: raised frame with its own caption

    // 1..6 once shown; read by the preview and the submission.
    std::int32_t currentMessageType() const { return messageType_; }

    void Button1Click();
    void Button2Click();
    void inisave();
    void m2msg(const std::string& text); // text in the system code page
    std::string Csxml(int messageType);
    void Edit5KeyUp();
    void Edit3Exit();
    void FormShow();
    void Label6Click();
    void Label6MouseEnter();
    void Label6MouseLeave();
    void jiazaijpg();
    void Button3Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton2Click();
    void RadioButton1Click();
    void Button6Click();
    void Button5Click();
    void Button4Click();
    void FormClose();
    void Button7Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void Memo1KeyDown(const QKeyEvent& key);
    void Memo2KeyDown(const QKeyEvent& key);
    void Edit3KeyDown(const QKeyEvent& key);
    void Edit1KeyDown(const QKeyEvent& key);
    void Edit2KeyDown(const QKeyEvent& key);
    void Edit4KeyDown(const QKeyEvent& key);
    void Edit5KeyDown(const QKeyEvent& key);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void arrangeTabOrder();
    void bindEvents();
    void refreshPreview();
    void showContentField(int messageType, const QString& caption);
    void hideContentRow(int messageType, const QString& caption);
    void setContentCaption(const QString& caption);
    void hideLocationFields();
    bool isRefreshField(const QObject* watched) const;
    void replayHover();

    TForm1Setup setup_;
    vantrel::PushValueGenerator pushValues_;
    std::int32_t messageType_ = 0;
    bool shown_ = false;
    // Events that may not run in the middle of an exchange are put off until it ends.
    vantrel::ui::ExchangeGuard exchangeGuard_;
    bool label6Pressed_ = false;
};

extern TForm1* Form1;
