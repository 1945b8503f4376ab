#pragma once
// 平台接口: the platform's API served locally from the advanced window, started only when
// asked. Where it listens, the account it plays (AppID, AppSecret), its state file, the base
// URL to give an SDK, the live call log and faults on demand. The server's threads never
// touch a widget: each call comes to the window's thread as a queued signal.

#include "platform/api/api_server.h"
#include "platform/api/api_service.h"
#include "ui/advanced/advanced_settings.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace vantrel::ui {

class ApiPanel : public QWidget {
    Q_OBJECT
public:
    explicit ApiPanel(QWidget* parent = nullptr);
    ~ApiPanel() override;

    static constexpr int kCallRows = 1000; // the oldest rows go first

    // Where the API's own pushes go (the window's form), asked at each start and push.
    void setDeveloperServerSource(std::function<platform::api::DeveloperServer()> source);
    // Empty, or why it could not start (said in the panel too).
    QString start();
    void stop();
    bool running() const { return server_ != nullptr; }
    // The running API's service; null while stopped.
    platform::api::ApiService* service() const { return service_.get(); }
    // What the window does with each push it sends: opens the follower's 48 hours.
    void notePush(const platform::ComposedPush& push);
    // Empty, or why the QR code could not be scanned.
    QString scanQrCode(const std::string& ticket, const std::string& openid);
    // The per-user state file used when none is named.
    static QString defaultStateFile();

    void loadFields(const AdvancedFields& fields);
    void storeFields(AdvancedFields& fields) const;

signals:
    // On the window's thread, after each call (and each of the platform's own pushes).
    void callRecorded(const vantrel::platform::api::CallRecord& call);
    void runningChanged(bool running);

private:
    // The controls; from outside they are found by their object names ("api" and these
    // names capitalized).
    QLineEdit* listenEdit = nullptr;
    QLineEdit* appIdEdit = nullptr;
    QLineEdit* secretEdit = nullptr; // a password field
    QLineEdit* stateEdit = nullptr;
    QPushButton* stateBrowseButton = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QLineEdit* baseUrlEdit = nullptr;
    QPushButton* copyUrlButton = nullptr;
    QLineEdit* faultEdit = nullptr;
    QPushButton* addFaultButton = nullptr;
    QPushButton* clearFaultsButton = nullptr;
    QListWidget* faultList = nullptr;
    QTableWidget* callTable = nullptr; // time, method, path, errcode
    QPlainTextEdit* callDetail = nullptr;
    QLabel* statusLabel = nullptr;

    void createControls();
    void addCall(const platform::api::CallRecord& call);
    void showCall(int row);
    void addFault();
    void setStatus(const QString& text);

    std::function<platform::api::DeveloperServer()> developerServer_;
    std::unique_ptr<platform::api::ApiService> service_;
    std::unique_ptr<platform::api::ApiServer> server_; // after service_: stopped first
    std::vector<platform::api::CallRecord> calls_;     // the table's rows
};

} // namespace vantrel::ui
