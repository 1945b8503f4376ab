#pragma once
// The advanced window (高级接口调试): the platform's own traffic by hand. Every push type
// as a form, the three message modes, https, the exact request before it goes, and the
// reply raw, decrypted, checked and drawn as the follower's chat shows it. Thin: the
// exchange runs in ui/advanced/advanced_exchange on a worker thread, protocol work in platform/.

#include "platform/value_source.h"
#include "settings/settings_location.h"
#include "ui/advanced/advanced_exchange.h"
#include "ui/advanced/api_panel.h"
#include "ui/advanced/chat_preview.h"
#include "ui/advanced/conversation_pane.h"
#include "ui/advanced/news_picture.h"
#include "ui/advanced/result_text.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;

// What the advanced window takes from the main window each time it is shown.
struct MainWindowFields {
    QString url;
    QString token;
    QString follower; // 粉丝OPENID
    QString account;  // 公众号ID
};

struct AdvancedWindowSetup {
    vantrel::settings::SettingsLocation settingsFile;
    std::function<MainWindowFields()> mainFields;
};

class AdvancedWindow : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedWindow(AdvancedWindowSetup setup, QWidget* parent = nullptr);
    ~AdvancedWindow() override;

    static constexpr std::size_t kHistoryLength = 50;
    // Every pane keeps its rows whole down to this size; the form scrolls below it.
    static constexpr QSize kMinimumSize{900, 600};
    static constexpr QSize kDefaultSize{1100, 800};

    void start(vantrel::ui::AdvancedAction action);
    // A push of the catalogue's `typeId` from `openid` (empty: the form's follower) with
    // `fields` set, sent as 发送 sends the form's: what a tap on the chat's menu does.
    void sendPush(const std::string& typeId,
                  const std::vector<std::pair<std::string, std::string>>& fields,
                  const QString& openid);
    void cancel();
    void copyCommand();
    void clearHistory();
    // The shown exchange's reply body, as the bytes came.
    void copyReplyBody();
    bool saveReplyBody(const QString& file);
    bool busy() const { return job_ != nullptr; }
    // Saves the window's own fields; says in the status line when it cannot.
    void saveSettings();
    // The main window's URL, token and ids, into this window's fields.
    void takeMainFields();

signals:
    // After each request of an exchange has its answer, with the record so far.
    void deliveryRecorded(const vantrel::ui::ExchangeRecord& soFar);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls, found by their object names from outside (the same as these).
    QTabWidget* leftTabs = nullptr; // 推送 (the form) and 平台接口
    vantrel::ui::ApiPanel* apiPanel = nullptr;
    // Connection
    QLineEdit* urlEdit = nullptr;
    QLineEdit* tokenEdit = nullptr;
    QComboBox* modeBox = nullptr; // 明文模式 / 兼容模式 / 安全模式
    QLineEdit* aesKeyEdit = nullptr;
    QCheckBox* showKeyBox = nullptr;
    QLineEdit* appIdEdit = nullptr;
    QLineEdit* caFileEdit = nullptr;
    QPushButton* caBrowseButton = nullptr;
    // Push
    QComboBox* typeBox = nullptr; // item data: the type's id; group titles are not selectable
    QLineEdit* followerEdit = nullptr;
    QLineEdit* accountEdit = nullptr;
    QTableWidget* fieldTable = nullptr;    // element, value
    QCheckBox* editXmlBox = nullptr;       // 编辑 XML
    QPlainTextEdit* xmlEdit = nullptr;     // the push before encryption
    QPlainTextEdit* requestView = nullptr; // always what 发送 sends next
    QLabel* requestNote = nullptr;
    // Actions
    QPushButton* sendButton = nullptr;
    QPushButton* verifyButton = nullptr;
    QPushButton* probeButton = nullptr;
    QPushButton* retryButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QProgressBar* busyBar = nullptr;
    // Result
    QLabel* historyMark = nullptr; // which exchange the result tabs show
    QTabWidget* resultTabs = nullptr;
    QPlainTextEdit* rawView = nullptr;
    QPlainTextEdit* decryptedView = nullptr;
    QPlainTextEdit* checkView = nullptr;
    vantrel::ui::ConversationPane* conversationPane = nullptr; // 预览: the follower's chat
    vantrel::ui::ChatPreview* chatPreview = nullptr;           // inside conversationPane
    QLabel* latencyLabel = nullptr;
    QPushButton* copyBodyButton = nullptr;
    QPushButton* saveBodyButton = nullptr;
    // History
    QListWidget* historyList = nullptr;
    QPushButton* copyCommandButton = nullptr;
    QPushButton* clearHistoryButton = nullptr;
    QLabel* statusLabel = nullptr;

    void createControls();
    void bindEvents();
    void loadSettings();
    void fillFieldTable();
    void refreshRequest();
    std::optional<vantrel::ui::ExchangeOrder> makeOrder(QString& problem);
    // The order's connection (URL, token, https, encryption) from the form.
    std::optional<vantrel::ui::ExchangeOrder> connectionOrder(QString& problem);
    void launch(vantrel::ui::ExchangeOrder order);
    vantrel::platform::api::DeveloperServer developerServer();
    void exchangeFinished(const vantrel::ui::ExchangeRecord& record);
    void showProgress(const vantrel::ui::ExchangeRecord& soFar);
    void setBusy(bool busy);
    void addToHistory(vantrel::ui::HistoryEntry entry);
    void showEntry(std::size_t index);
    void showPictures();
    void pictureArrived(const std::string& address, vantrel::ui::PictureResult result);
    const std::string* shownBody() const;
    void setStatus(const QString& text);

    AdvancedWindowSetup setup_;
    vantrel::platform::ValueSource values_;
    // The push shown in requestView: what the next action sends.
    std::optional<vantrel::ui::ExchangeOrder> pending_;
    QString pendingProblem_;
    // The exchange running, a child of this window (as are cancelled ones until they
    // end), so none outlives it.
    vantrel::ui::ExchangeRun* job_ = nullptr;
    // The order of the exchange running, for its history entry should it be cancelled.
    std::optional<vantrel::ui::ExchangeOrder> running_;
    std::deque<vantrel::ui::HistoryEntry> history_;
    std::uint64_t exchangesMade_ = 0;
    static constexpr std::size_t kNothingShown = static_cast<std::size_t>(-1);
    std::size_t shown_ = kNothingShown; // the history entry in the result tabs
    // News pictures by address, for this run: fetched once, drawn again from here.
    static constexpr std::size_t kPictureCacheLength = 256;
    std::map<std::string, vantrel::ui::CardPicture> pictureCache_;
    std::set<QString> allowedHosts_; // hosts besides the server's, allowed by 加载图片
    bool filling_ = false;           // controls are being filled by the window, not the user
};

// Creates the window on the first call (owned by `owner`, a window of its own), then
// shows it and brings it to the front.
void showAdvancedWindow(QWidget& owner, const vantrel::settings::SettingsLocation& settingsFile,
                        std::function<MainWindowFields()> mainFields);
