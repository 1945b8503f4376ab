#pragma once
// The advanced window (高级接口调试): the platform's own traffic by hand. Every push type
// as a form, the three message modes, https, the exact request before it goes, and the
// reply raw, decrypted, checked and drawn as the follower's chat shows it. Thin: the
// exchange runs in ui/advanced/advanced_exchange on a worker thread, protocol work in platform/.

#include "platform/value_source.h"
#include "settings/settings_location.h"
#include "ui/advanced/advanced_exchange.h"

#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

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

namespace vantrel::ui {
class ChatPreview;
}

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

    // Connection
    QLineEdit* urlEdit = nullptr;
    QLineEdit* tokenEdit = nullptr;
    QComboBox* modeBox = nullptr; // 明文模式 / 兼容模式 / 安全模式
    QLineEdit* aesKeyEdit = nullptr;
    QCheckBox* showKeyBox = nullptr;
    QLineEdit* appIdEdit = nullptr;
    QLineEdit* caFileEdit = nullptr;
    // Push
    QComboBox* typeBox = nullptr; // item data: the type's id; group titles are not selectable
    QLineEdit* followerEdit = nullptr;
    QLineEdit* accountEdit = nullptr;
    QTableWidget* fieldTable = nullptr; // element, value
    QCheckBox* editXmlBox = nullptr;    // 编辑 XML
    QPlainTextEdit* xmlEdit = nullptr;  // the push before encryption
    QPlainTextEdit* requestView = nullptr;
    // Actions
    QPushButton* sendButton = nullptr;
    QPushButton* verifyButton = nullptr;
    QPushButton* probeButton = nullptr;
    QPushButton* retryButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QProgressBar* busyBar = nullptr;
    // Result
    QTabWidget* resultTabs = nullptr;
    QPlainTextEdit* rawView = nullptr;
    QPlainTextEdit* decryptedView = nullptr;
    QPlainTextEdit* checkView = nullptr;
    vantrel::ui::ChatPreview* chatPreview = nullptr;
    QLabel* latencyLabel = nullptr;
    // History
    QListWidget* historyList = nullptr;
    QPushButton* copyCommandButton = nullptr;
    QLabel* statusLabel = nullptr;

    void start(vantrel::ui::AdvancedAction action);
    void cancel();
    void copyCommand();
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
    void createControls();
    void bindEvents();
    void loadSettings();
    void fillFieldTable();
    void refreshRequest();
    std::optional<vantrel::ui::ExchangeOrder> makeOrder(QString& problem);
    void exchangeFinished(const vantrel::ui::ExchangeRecord& record);
    void showProgress(const vantrel::ui::ExchangeRecord& soFar);
    void setBusy(bool busy);
    void addToHistory(vantrel::ui::ExchangeRecord record);
    void showRecord(const vantrel::ui::ExchangeRecord& record);
    void setStatus(const QString& text);

    AdvancedWindowSetup setup_;
    vantrel::platform::ValueSource values_;
    // The push shown in requestView: what the next action sends.
    std::optional<vantrel::ui::ExchangeOrder> pending_;
    QString pendingProblem_;
    // The exchange running, a child of this window (as are cancelled ones until they
    // end), so none outlives it.
    vantrel::ui::ExchangeRun* job_ = nullptr;
    std::deque<vantrel::ui::ExchangeRecord> history_;
    bool filling_ = false; // controls are being filled by the window, not the user
};

// The one advanced window of the run, once the main window has asked for it.
extern AdvancedWindow* Form3;

// Creates the window on the first call (owned by `owner`, a window of its own), then
// shows it and brings it to the front.
void showAdvancedWindow(QWidget& owner, const vantrel::settings::SettingsLocation& settingsFile,
                        std::function<MainWindowFields()> mainFields);
