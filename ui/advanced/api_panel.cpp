#include "ui/advanced/api_panel.h"

#include "ui/common/form_rows.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantrel::ui {

namespace api = platform::api;

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// JSON indented for reading; anything else as it is.
QString readable(const std::string& text) {
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    return document.isNull() ? fromUtf8(text)
                             : QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

} // namespace

ApiPanel::ApiPanel(QWidget* parent) : QWidget(parent) {
    createControls();
}

ApiPanel::~ApiPanel() {
    stop();
}

QString ApiPanel::defaultStateFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/api-state.db");
}

void ApiPanel::createControls() {
    setObjectName(QStringLiteral("apiPanel"));
    using vantrel::ui::named;
    const auto button = [](const char* name, const QString& caption, const QString& tip) {
        auto* b = named(new QPushButton(caption), name);
        b->setToolTip(tip);
        b->setAccessibleName(caption);
        return b;
    };

    auto* server = named(new QGroupBox(QCoreApplication::translate("ApiPanel", "Local API")),
                         "apiServerGroup");
    auto* serverLayout = new QVBoxLayout(server);
    auto* form = new QFormLayout;
    auto* urlForm = new QFormLayout;
    listenEdit = named(new QLineEdit, "apiListenEdit");
    listenEdit->setToolTip(QCoreApplication::translate(
        "ApiPanel", "HOST:PORT; loopback unless you name another address. Port 0: any free port"));
    appIdEdit = named(new QLineEdit, "apiAppIdEdit");
    appIdEdit->setToolTip(
        QCoreApplication::translate("ApiPanel", "The AppID your server fetches its token with"));
    secretEdit = named(new QLineEdit, "apiSecretEdit");
    secretEdit->setEchoMode(QLineEdit::Password);
    secretEdit->setToolTip(QCoreApplication::translate(
        "ApiPanel", "The AppSecret your server fetches its token with; kept in config.ini only"));
    stateEdit = named(new QLineEdit, "apiStateEdit");
    stateEdit->setPlaceholderText(defaultStateFile());
    stateEdit->setToolTip(QCoreApplication::translate(
        "ApiPanel", "SQLite file of followers, tokens, menu, media and calls; :memory: keeps "
                    "nothing"));
    stateBrowseButton =
        button("apiStateBrowseButton", QCoreApplication::translate("ApiPanel", "Browse…"),
               QCoreApplication::translate("ApiPanel", "Choose the state file"));
    auto* stateRow = new QHBoxLayout;
    stateRow->addWidget(stateEdit, 1);
    stateRow->addWidget(stateBrowseButton);
    vantrel::ui::addLabelledRow(form, QCoreApplication::translate("ApiPanel", "Listen address"),
                                listenEdit);
    vantrel::ui::addLabelledRow(form, QStringLiteral("AppID"), appIdEdit);
    vantrel::ui::addLabelledRow(form, QStringLiteral("AppSecret"), secretEdit);
    vantrel::ui::addLabelledRow(form, QCoreApplication::translate("ApiPanel", "State file"),
                                stateEdit, stateRow);
    startButton = button("apiStartButton", QCoreApplication::translate("ApiPanel", "Start"),
                         QCoreApplication::translate("ApiPanel", "Serve the platform's API"));
    stopButton = button("apiStopButton", QCoreApplication::translate("ApiPanel", "Stop"),
                        QCoreApplication::translate("ApiPanel", "Stop serving"));
    stopButton->setEnabled(false);
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(startButton);
    startRow->addWidget(stopButton);
    startRow->addStretch(1);
    serverLayout->addLayout(form);
    serverLayout->addLayout(startRow);
    baseUrlEdit = named(new QLineEdit, "apiBaseUrlEdit");
    baseUrlEdit->setReadOnly(true);
    baseUrlEdit->setToolTip(
        QCoreApplication::translate("ApiPanel", "Point your SDK's API base at this address"));
    copyUrlButton = button("apiCopyUrlButton", QCoreApplication::translate("ApiPanel", "Copy"),
                           QCoreApplication::translate("ApiPanel", "Copy the base URL"));
    copyUrlButton->setEnabled(false);
    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(baseUrlEdit, 1);
    urlRow->addWidget(copyUrlButton);
    vantrel::ui::addLabelledRow(urlForm, QCoreApplication::translate("ApiPanel", "Base URL"),
                                baseUrlEdit, urlRow);
    faultEdit = named(new QLineEdit, "apiFaultEdit");
    faultEdit->setPlaceholderText(QStringLiteral("/cgi-bin/token:busy:next=2"));
    faultEdit->setToolTip(QCoreApplication::translate(
        "ApiPanel", "PATH:KIND[:next=N|rate=R][:ms=M]; KIND busy (-1), quota (45009), slow or "
                    "drop; PATH * for every endpoint"));
    addFaultButton = button("apiAddFaultButton", QCoreApplication::translate("ApiPanel", "Add"),
                            QCoreApplication::translate("ApiPanel", "Add this fault"));
    clearFaultsButton =
        button("apiClearFaultsButton", QCoreApplication::translate("ApiPanel", "Clear faults"),
               QCoreApplication::translate("ApiPanel", "Answer every call normally again"));
    auto* faultRow = new QHBoxLayout;
    faultRow->addWidget(faultEdit, 1);
    faultRow->addWidget(addFaultButton);
    faultRow->addWidget(clearFaultsButton);
    vantrel::ui::addLabelledRow(urlForm, QCoreApplication::translate("ApiPanel", "Fault"),
                                faultEdit, faultRow);
    faultList = named(new QListWidget, "apiFaultList");
    faultList->setAccessibleName(QCoreApplication::translate("ApiPanel", "Faults added"));
    faultList->setMaximumHeight(3 * fontMetrics().height() + 8);
    serverLayout->addLayout(urlForm);
    serverLayout->addWidget(faultList);

    callTable = named(new QTableWidget(0, 4), "apiCallTable");
    callTable->setAccessibleName(QCoreApplication::translate("ApiPanel", "Calls"));
    callTable->setHorizontalHeaderLabels({QCoreApplication::translate("ApiPanel", "Time"),
                                          QCoreApplication::translate("ApiPanel", "Method"),
                                          QCoreApplication::translate("ApiPanel", "Path"),
                                          QStringLiteral("errcode")});
    callTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    callTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    callTable->verticalHeader()->hide();
    callTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    callTable->setSelectionMode(QAbstractItemView::SingleSelection);
    callTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    callTable->setTabKeyNavigation(false);
    callDetail = named(new QPlainTextEdit, "apiCallDetail");
    callDetail->setReadOnly(true);
    callDetail->setTabChangesFocus(true);
    callDetail->setAccessibleName(QCoreApplication::translate("ApiPanel", "Request and reply"));
    QFont fixed(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    callDetail->setFont(fixed);
    auto* log = named(new QSplitter(Qt::Vertical), "apiCallSplitter");
    log->setChildrenCollapsible(false);
    log->addWidget(callTable);
    log->addWidget(callDetail);
    statusLabel = named(new QLabel, "apiStatusLabel");
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(server);
    layout->addWidget(log, 1);
    layout->addWidget(statusLabel);

    connect(startButton, &QPushButton::clicked, this, [this] { start(); });
    connect(stopButton, &QPushButton::clicked, this, &ApiPanel::stop);
    connect(copyUrlButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(baseUrlEdit->text()); });
    connect(addFaultButton, &QPushButton::clicked, this, &ApiPanel::addFault);
    connect(faultEdit, &QLineEdit::returnPressed, this, &ApiPanel::addFault);
    connect(clearFaultsButton, &QPushButton::clicked, this, [this] {
        if (service_) {
            service_->faults().clear();
        }
        faultList->clear();
    });
    connect(stateBrowseButton, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(
            this, QCoreApplication::translate("ApiPanel", "Choose the state file"),
            stateEdit->text().isEmpty() ? defaultStateFile() : stateEdit->text(), {}, nullptr,
            QFileDialog::DontConfirmOverwrite);
        if (!file.isEmpty()) {
            stateEdit->setText(file);
        }
    });
    connect(callTable, &QTableWidget::currentCellChanged, this, [this](int row) { showCall(row); });
}

void ApiPanel::setDeveloperServerSource(std::function<api::DeveloperServer()> source) {
    developerServer_ = std::move(source);
}

void ApiPanel::setStatus(const QString& text) {
    statusLabel->setText(text);
}

QString ApiPanel::start() {
    if (running()) {
        return {};
    }
    const auto refuse = [this](const QString& why) {
        setStatus(QCoreApplication::translate("ApiPanel", "Not started: %1").arg(why));
        return why;
    };
    api::ApiServerOptions options;
    if (!net::readListenAddress(utf8(listenEdit->text().trimmed()), options.host, options.port)) {
        return refuse(QCoreApplication::translate("ApiPanel", "the listen address is not "
                                                              "HOST:PORT"));
    }
    api::ApiSettings settings;
    settings.appId = utf8(appIdEdit->text().trimmed());
    settings.secret = utf8(secretEdit->text());
    if (settings.appId.empty() || settings.secret.empty()) {
        return refuse(
            QCoreApplication::translate("ApiPanel", "AppID and AppSecret are both needed"));
    }
    const QString stateFile =
        stateEdit->text().trimmed().isEmpty() ? defaultStateFile() : stateEdit->text().trimmed();
    if (stateFile != QStringLiteral(":memory:")) {
        QDir().mkpath(QFileInfo(stateFile).absolutePath());
    }
    std::string error;
    auto state = api::ApiState::open(utf8(stateFile), error);
    if (!state) {
        return refuse(QCoreApplication::translate("ApiPanel", "cannot open the state file %1: %2")
                          .arg(stateFile, fromUtf8(error)));
    }
    service_ = std::make_unique<api::ApiService>(std::move(state), settings);
    if (developerServer_) {
        service_->setDeveloperServer(developerServer_());
    }
    for (int i = 0; i < faultList->count(); ++i) {
        std::string why;
        if (auto rule = api::parseFaultRule(utf8(faultList->item(i)->text()), why)) {
            service_->faults().add(*rule);
        }
    }
    // From the server's threads to this one; the widgets are touched only here.
    service_->setCallObserver([this](const api::CallRecord& call) {
        QMetaObject::invokeMethod(
            this, [this, call] { addCall(call); }, Qt::QueuedConnection);
    });
    server_ = std::make_unique<api::ApiServer>(*service_);
    server_->setFailureLog([this](const std::string& what) {
        QMetaObject::invokeMethod(
            this, [this, text = fromUtf8(what)] { setStatus(text); }, Qt::QueuedConnection);
    });
    if (const auto why = server_->start(options); !why.empty()) {
        server_.reset();
        service_.reset();
        return refuse(fromUtf8(why));
    }
    baseUrlEdit->setText(fromUtf8(server_->baseUrl()));
    setStatus((api::isLoopback(options.host)
                   ? QCoreApplication::translate("ApiPanel", "Serving at %1, on loopback only")
                   : QCoreApplication::translate("ApiPanel",
                                                 "Serving at %1, reachable from other machines"))
                  .arg(baseUrlEdit->text()));
    for (QWidget* field :
         {static_cast<QWidget*>(listenEdit), static_cast<QWidget*>(appIdEdit),
          static_cast<QWidget*>(secretEdit), static_cast<QWidget*>(stateEdit),
          static_cast<QWidget*>(stateBrowseButton), static_cast<QWidget*>(startButton)}) {
        field->setEnabled(false);
    }
    stopButton->setEnabled(true);
    copyUrlButton->setEnabled(true);
    emit runningChanged(true);
    return {};
}

void ApiPanel::stop() {
    if (!service_) {
        return;
    }
    server_.reset(); // its threads joined
    service_->setCallObserver({});
    service_.reset(); // the platform's own pushes delivered or given up, the file closed
    baseUrlEdit->clear();
    for (QWidget* field :
         {static_cast<QWidget*>(listenEdit), static_cast<QWidget*>(appIdEdit),
          static_cast<QWidget*>(secretEdit), static_cast<QWidget*>(stateEdit),
          static_cast<QWidget*>(stateBrowseButton), static_cast<QWidget*>(startButton)}) {
        field->setEnabled(true);
    }
    stopButton->setEnabled(false);
    copyUrlButton->setEnabled(false);
    setStatus(QCoreApplication::translate("ApiPanel", "Stopped"));
    emit runningChanged(false);
}

void ApiPanel::notePush(const platform::ComposedPush& push) {
    if (!service_) {
        return;
    }
    if (developerServer_) {
        service_->setDeveloperServer(developerServer_()); // the form may have changed
    }
    service_->notePush(push);
}

QString ApiPanel::scanQrCode(const std::string& ticket, const std::string& openid) {
    if (!service_) {
        return QCoreApplication::translate("ApiPanel", "the local API is not running");
    }
    if (developerServer_) {
        service_->setDeveloperServer(developerServer_());
    }
    return fromUtf8(service_->scanQrCode(ticket, openid));
}

void ApiPanel::addFault() {
    const QString text = faultEdit->text().trimmed();
    std::string why;
    const auto rule = api::parseFaultRule(utf8(text), why);
    if (!rule) {
        setStatus(
            QCoreApplication::translate("ApiPanel", "Fault not added: %1").arg(fromUtf8(why)));
        return;
    }
    if (service_) {
        service_->faults().add(*rule);
    }
    faultList->addItem(text);
    faultEdit->clear();
    setStatus(QCoreApplication::translate("ApiPanel", "Fault added: %1").arg(text));
}

void ApiPanel::addCall(const api::CallRecord& call) {
    if (callTable->rowCount() >= kCallRows) {
        callTable->removeRow(0);
        calls_.erase(calls_.begin());
    }
    calls_.push_back(call);
    const int row = callTable->rowCount();
    callTable->insertRow(row);
    const QString time =
        QDateTime::fromMSecsSinceEpoch(call.atMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    const QStringList cells{time, fromUtf8(call.method), fromUtf8(call.path),
                            call.method == "PUSH" ? QString::number(call.status)
                                                  : QString::number(call.errcode)};
    for (int column = 0; column < cells.size(); ++column) {
        callTable->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    emit callRecorded(call);
}

void ApiPanel::showCall(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= calls_.size()) {
        callDetail->clear();
        return;
    }
    const auto& call = calls_[static_cast<std::size_t>(row)];
    QString text = fromUtf8(call.method) + u' ' + fromUtf8(call.path);
    if (!call.query.empty()) {
        text += u'?' + fromUtf8(call.query);
    }
    text += QStringLiteral("\n\n") + readable(call.request) + QStringLiteral("\n\n") +
            QCoreApplication::translate("ApiPanel", "Reply (HTTP %1):").arg(call.status) + u'\n' +
            readable(call.reply);
    if (!call.note.empty()) {
        text += QStringLiteral("\n\n") + fromUtf8(call.note);
    }
    callDetail->setPlainText(text);
}

void ApiPanel::loadFields(const AdvancedFields& fields) {
    listenEdit->setText(fromUtf8(fields.apiListen));
    appIdEdit->setText(fromUtf8(fields.apiAppId));
    secretEdit->setText(fromUtf8(fields.apiSecret));
    stateEdit->setText(fromUtf8(fields.apiStateFile));
}

void ApiPanel::storeFields(AdvancedFields& fields) const {
    fields.apiListen = utf8(listenEdit->text());
    fields.apiAppId = utf8(appIdEdit->text());
    fields.apiSecret = utf8(secretEdit->text());
    fields.apiStateFile = utf8(stateEdit->text());
}

} // namespace vantrel::ui
