#include "ui/Unit3.h"

#include "message/reply_decoding.h"
#include "platform/message_crypt.h"
#include "platform/push_catalogue.h"
#include "platform/push_draft.h"
#include "platform/reply_check.h"
#include "settings/profile_file.h"
#include "ui/advanced_settings.h"
#include "ui/chat_preview.h"
#include "ui/fonts.h"
#include "ui/send_command.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

TForm3* Form3 = nullptr;

namespace {

using vantrel::ui::AdvancedAction;
using vantrel::ui::ExchangeOrder;
using vantrel::ui::ExchangeRecord;
namespace platform = vantrel::platform;
namespace net = vantrel::net;

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// The modes in the order the combo box lists them.
constexpr struct {
    const char* caption;
    const char* setting;
    platform::EncryptionMode mode;
} kModes[] = {
    {"明文模式", "plain", platform::EncryptionMode::Plain},
    {"兼容模式", "compat", platform::EncryptionMode::Compat},
    {"安全模式", "safe", platform::EncryptionMode::Safe},
};

// Rows of the field table hold the index of their element in the type's table.
constexpr int kElementRole = Qt::UserRole;

// The elements with fields of their own in the window, or that the form leaves alone.
bool hasOwnField(const platform::PushElement& element) {
    return element.path == "ToUserName" || element.path == "FromUserName";
}

// A form row counts as set when it says something other than what the push would get
// anyway: a value other than the table's default, or any value where one is made up.
bool rowIsSet(const platform::PushElement& element, const QString& text) {
    if (element.fill == platform::Fill::Default && !element.optional) {
        return text != fromUtf8(element.defaultValue);
    }
    return !text.isEmpty();
}

QString requestText(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Each check the platform makes of an encrypted reply, in the order it makes them.
constexpr struct {
    platform::ReplyOpenFailure failure;
    const char* name;
} kReplyChecks[] = {
    {platform::ReplyOpenFailure::MalformedEnvelope,
     "信封（Encrypt、MsgSignature、TimeStamp、Nonce）"},
    {platform::ReplyOpenFailure::BadSignature, "签名 MsgSignature"},
    {platform::ReplyOpenFailure::InvalidBase64, "Base64"},
    {platform::ReplyOpenFailure::BadPadding, "填充"},
    {platform::ReplyOpenFailure::BadLength, "长度"},
    {platform::ReplyOpenFailure::WrongAppId, "AppID"},
};

QString decryptedText(const ExchangeRecord& record) {
    if (record.order.encryption.mode == platform::EncryptionMode::Plain) {
        return QStringLiteral("明文模式：回复不加密。\n\n") + fromUtf8(record.judged);
    }
    if (!record.opened) {
        return QStringLiteral("没有需要解密的回复。\n\n") + fromUtf8(record.judged);
    }
    const auto& opened = *record.opened;
    if (opened.failure == platform::ReplyOpenFailure::NotEncrypted) {
        return (record.order.encryption.mode == platform::EncryptionMode::Safe
                    ? QStringLiteral("未加密：安全模式下平台只接受加密的回复。\n\n")
                    : QStringLiteral("未加密：兼容模式下平台也接受明文回复。\n\n")) +
               fromUtf8(record.judged);
    }
    QString text;
    bool failed = false;
    for (const auto& check : kReplyChecks) {
        QString verdict;
        if (failed) {
            verdict = QStringLiteral("未检查");
        } else if (opened.failure == check.failure) {
            verdict =
                QStringLiteral("失败：") +
                fromUtf8(opened.detail.empty() ? std::string(platform::failureName(opened.failure))
                                               : opened.detail);
            failed = true;
        } else {
            verdict = QStringLiteral("通过");
        }
        text += QString::fromUtf8(check.name) + QStringLiteral("：") + verdict + u'\n';
    }
    if (opened.opened()) {
        text += QStringLiteral("\n解密后的回复：\n") + fromUtf8(opened.xml);
    }
    return text;
}

QString rawText(const ExchangeRecord& record) {
    QString text;
    const auto describe = [&text](const QString& title, const vantrel::ui::DeliveryRecord& d) {
        text += QStringLiteral("—— ") + title + QStringLiteral(" ——\n");
        const auto& outcome = d.outcome;
        if (outcome.kind == net::OutcomeKind::OtherFailure) {
            text += QStringLiteral("没有回复：") + fromUtf8(outcome.reason) + u'\n';
        } else {
            text += fromUtf8(outcome.statusLine) + u'\n';
            for (const auto& field : outcome.headers) {
                text += fromUtf8(field.name) + QStringLiteral(": ") + fromUtf8(field.value) + u'\n';
            }
            text += QStringLiteral("\n") + fromUtf8(outcome.body) + u'\n';
            text += QStringLiteral("（正文 %1 字节）\n").arg(outcome.body.size());
        }
        text += u'\n';
    };
    for (std::size_t i = 0; i < record.deliveries.size(); ++i) {
        describe(QStringLiteral("第 %1 次请求").arg(i + 1), record.deliveries[i]);
    }
    if (record.forged) {
        describe(QStringLiteral("伪造签名的请求"), *record.forged);
    }
    return text;
}

QString checkText(const ExchangeRecord& record) {
    QString text;
    for (const auto& note : record.notes) {
        text += fromUtf8(note) + u'\n';
    }
    if (record.check) {
        if (!text.isEmpty()) {
            text += u'\n';
        }
        if (record.check->findings.empty()) {
            text +=
                record.check->noReply
                    ? QStringLiteral("平台接受：没有被动回复（空或 success），粉丝看不到任何内容\n")
                    : QStringLiteral("平台检查没有发现问题\n");
        } else if (!record.check->hasErrors()) {
            text += QStringLiteral("平台接受这个回复，只有下面的提醒\n");
        }
        // An error is what the platform rejects; a warning it lets through.
        for (const auto& finding : record.check->findings) {
            text += (finding.severity == platform::Severity::Error ? QStringLiteral("问题：")
                                                                   : QStringLiteral("提醒：")) +
                    fromUtf8(finding.text) + u'\n';
        }
    }
    return text;
}

QString latencyText(const ExchangeRecord& record) {
    const auto* delivery = record.lastDelivery();
    if (delivery == nullptr) {
        return {};
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delivery->latency);
    QString text = QStringLiteral("耗时 %1 ms（平台时限 %2 ms）")
                       .arg(ms.count())
                       .arg(platform::kReplyDeadline.count());
    if (delivery->latency > platform::kReplyDeadline) {
        text += QStringLiteral("：超时，平台不会等这么久");
    }
    return text;
}

QString historyTitle(const ExchangeRecord& record) {
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(record.started.time_since_epoch());
    const QString clock =
        QDateTime::fromMSecsSinceEpoch(since.count()).toString(QStringLiteral("HH:mm:ss"));
    QString outcome;
    if (const auto* delivery = record.lastDelivery()) {
        outcome = delivery->outcome.kind == net::OutcomeKind::OtherFailure
                      ? QStringLiteral("无回复")
                      : fromUtf8(delivery->outcome.statusLine);
    }
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(clock, fromUtf8(vantrel::ui::actionTitle(record.order.action)),
             fromUtf8(record.order.typeId), outcome,
             record.succeeded ? QStringLiteral("✓") : QStringLiteral("✗"));
}

} // namespace

TForm3::TForm3(TForm3Setup setup, QWidget* parent) : QWidget(parent), setup_(std::move(setup)) {
    createControls();
    loadSettings();
    fillFieldTable();
    bindEvents();
    refreshRequest();
}

TForm3::~TForm3() {
    job_.reset(); // an exchange still running is abandoned, as by 取消
    if (Form3 == this) {
        Form3 = nullptr;
    }
}

void TForm3::createControls() {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("高级接口调试"));
    setWindowFlag(Qt::Window);
    // Not counted when the program decides whether its last window has closed: closing
    // the main window still ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(vantrel::ui::sansSerifFont(9));
    resize(1000, 720);

    const auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    const auto memo = [&named](const char* name, bool readOnly) {
        auto* box = named(new QPlainTextEdit, name);
        box->setReadOnly(readOnly);
        box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box->setTabChangesFocus(true);
        QFont fixed(QStringLiteral("monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
        box->setFont(fixed);
        return box;
    };

    // Connection.
    auto* connection = named(new QGroupBox(QStringLiteral("连接")), "connectionGroup");
    auto* connectionForm = new QFormLayout(connection);
    urlEdit = named(new QLineEdit, "urlEdit");
    urlEdit->setPlaceholderText(QStringLiteral("http:// 或 https://"));
    tokenEdit = named(new QLineEdit, "tokenEdit");
    modeBox = named(new QComboBox, "modeBox");
    for (const auto& mode : kModes) {
        modeBox->addItem(QString::fromUtf8(mode.caption), QString::fromLatin1(mode.setting));
    }
    aesKeyEdit = named(new QLineEdit, "aesKeyEdit");
    aesKeyEdit->setEchoMode(QLineEdit::Password);
    aesKeyEdit->setPlaceholderText(QStringLiteral("43 个字符"));
    showKeyBox = named(new QCheckBox(QStringLiteral("显示")), "showKeyBox");
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(aesKeyEdit, 1);
    keyRow->addWidget(showKeyBox);
    appIdEdit = named(new QLineEdit, "appIdEdit");
    caFileEdit = named(new QLineEdit, "caFileEdit");
    caFileEdit->setPlaceholderText(QStringLiteral("自签名证书的 CA 文件（PEM），可不填"));
    connectionForm->addRow(QStringLiteral("服务器 URL"), urlEdit);
    connectionForm->addRow(QStringLiteral("令牌 Token"), tokenEdit);
    connectionForm->addRow(QStringLiteral("消息加解密方式"), modeBox);
    connectionForm->addRow(QStringLiteral("EncodingAESKey"), keyRow);
    connectionForm->addRow(QStringLiteral("AppID"), appIdEdit);
    connectionForm->addRow(QStringLiteral("CA 证书文件"), caFileEdit);

    // Push.
    auto* push = named(new QGroupBox(QStringLiteral("推送")), "pushGroup");
    auto* pushLayout = new QVBoxLayout(push);
    auto* pushForm = new QFormLayout;
    typeBox = named(new QComboBox, "typeBox");
    auto* typeModel = qobject_cast<QStandardItemModel*>(typeBox->model());
    std::optional<platform::PushGroup> group;
    for (const auto& type : platform::pushCatalogue()) {
        if (group != type.group) {
            group = type.group;
            typeBox->addItem(QStringLiteral("—— ") + fromUtf8(platform::groupTitle(type.group)) +
                             QStringLiteral(" ——"));
            // A heading, not a choice.
            typeModel->item(typeBox->count() - 1)->setFlags(Qt::NoItemFlags);
        }
        typeBox->addItem(fromUtf8(type.title) + QStringLiteral("（") + fromUtf8(type.id) +
                             QStringLiteral("）"),
                         fromUtf8(type.id));
    }
    followerEdit = named(new QLineEdit, "followerEdit");
    accountEdit = named(new QLineEdit, "accountEdit");
    pushForm->addRow(QStringLiteral("推送类型"), typeBox);
    pushForm->addRow(QStringLiteral("粉丝 OPENID"), followerEdit);
    pushForm->addRow(QStringLiteral("公众号 ID"), accountEdit);
    pushLayout->addLayout(pushForm);
    fieldTable = named(new QTableWidget(0, 2), "fieldTable");
    fieldTable->setHorizontalHeaderLabels({QStringLiteral("元素"), QStringLiteral("值")});
    fieldTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    fieldTable->horizontalHeader()->setStretchLastSection(true);
    fieldTable->verticalHeader()->hide();
    fieldTable->verticalHeader()->setDefaultSectionSize(fieldTable->fontMetrics().height() + 8);
    pushLayout->addWidget(fieldTable, 2);
    editXmlBox = named(new QCheckBox(QStringLiteral("编辑 XML")), "editXmlBox");
    pushLayout->addWidget(editXmlBox);
    xmlEdit = memo("xmlEdit", true);
    pushLayout->addWidget(xmlEdit, 1);

    // Actions.
    auto* actions = new QHBoxLayout;
    const auto button = [&named, actions](const char* name, const QString& caption) {
        auto* b = named(new QPushButton(caption), name);
        actions->addWidget(b);
        return b;
    };
    sendButton = button("sendButton", QStringLiteral("发送"));
    verifyButton = button("verifyButton", QStringLiteral("验证 URL"));
    probeButton = button("probeButton", QStringLiteral("伪造签名探测"));
    retryButton = button("retryButton", QStringLiteral("模拟重试"));
    cancelButton = button("cancelButton", QStringLiteral("取消"));
    cancelButton->setEnabled(false);

    auto* left = named(new QWidget, "formPanel");
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(connection);
    leftLayout->addWidget(push, 1);
    leftLayout->addLayout(actions);

    // Request and result.
    auto* request = named(new QGroupBox(QStringLiteral("将要发出的请求")), "requestGroup");
    auto* requestLayout = new QVBoxLayout(request);
    requestView = memo("requestView", true);
    requestLayout->addWidget(requestView);
    resultTabs = named(new QTabWidget, "resultTabs");
    rawView = memo("rawView", true);
    decryptedView = memo("decryptedView", true);
    checkView = memo("checkView", true);
    chatPreview = named(new vantrel::ui::ChatPreview, "chatPreview");
    resultTabs->addTab(rawView, QStringLiteral("原始回复"));
    resultTabs->addTab(decryptedView, QStringLiteral("解密后"));
    resultTabs->addTab(checkView, QStringLiteral("检查"));
    resultTabs->addTab(chatPreview, QStringLiteral("预览"));
    latencyLabel = named(new QLabel, "latencyLabel");
    auto* right = named(new QSplitter(Qt::Vertical), "requestResultSplitter");
    right->addWidget(request);
    auto* result = named(new QWidget, "resultPanel");
    auto* resultLayout = new QVBoxLayout(result);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->addWidget(resultTabs, 1);
    resultLayout->addWidget(latencyLabel);
    right->addWidget(result);

    // History.
    auto* history = named(new QGroupBox(QStringLiteral("历史（最近 50 次）")), "historyGroup");
    auto* historyLayout = new QHBoxLayout(history);
    historyList = named(new QListWidget, "historyList");
    copyCommandButton = named(new QPushButton(QStringLiteral("复制为命令")), "copyCommandButton");
    historyLayout->addWidget(historyList, 1);
    historyLayout->addWidget(copyCommandButton, 0, Qt::AlignTop);

    auto* top = named(new QSplitter(Qt::Horizontal), "formSplitter");
    top->addWidget(left);
    top->addWidget(right);
    top->setStretchFactor(1, 1);
    auto* whole = named(new QSplitter(Qt::Vertical), "historySplitter");
    whole->addWidget(top);
    whole->addWidget(history);
    whole->setStretchFactor(0, 4);
    whole->setStretchFactor(1, 1);

    busyBar = named(new QProgressBar, "busyBar");
    busyBar->setRange(0, 0); // moving, no percentage
    busyBar->setMaximumWidth(160);
    busyBar->setTextVisible(false);
    busyBar->hide();
    statusLabel = named(new QLabel, "statusLabel");
    statusLabel->setTextFormat(Qt::PlainText);
    auto* status = new QHBoxLayout;
    status->addWidget(busyBar);
    status->addWidget(statusLabel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(whole, 1);
    layout->addLayout(status);

    poll_ = new QTimer(this);
    poll_->setInterval(10);
}

void TForm3::bindEvents() {
    const auto refresh = [this] {
        if (!filling_) {
            refreshRequest();
        }
    };
    for (QLineEdit* edit :
         {urlEdit, tokenEdit, aesKeyEdit, appIdEdit, caFileEdit, followerEdit, accountEdit}) {
        connect(edit, &QLineEdit::textChanged, this, refresh);
    }
    connect(modeBox, &QComboBox::currentIndexChanged, this, refresh);
    connect(typeBox, &QComboBox::currentIndexChanged, this, [this] {
        fillFieldTable();
        refreshRequest();
    });
    connect(fieldTable, &QTableWidget::itemChanged, this, refresh);
    connect(xmlEdit, &QPlainTextEdit::textChanged, this, [this, refresh] {
        if (editXmlBox->isChecked()) {
            refresh();
        }
    });
    connect(editXmlBox, &QCheckBox::toggled, this, [this](bool editing) {
        xmlEdit->setReadOnly(!editing);
        fieldTable->setEnabled(!editing);
        refreshRequest(); // back to the form's XML when editing ends
    });
    connect(showKeyBox, &QCheckBox::toggled, this, [this](bool shown) {
        aesKeyEdit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(sendButton, &QPushButton::clicked, this, [this] { start(AdvancedAction::Send); });
    connect(verifyButton, &QPushButton::clicked, this,
            [this] { start(AdvancedAction::VerifyUrl); });
    connect(probeButton, &QPushButton::clicked, this,
            [this] { start(AdvancedAction::ProbeForgery); });
    connect(retryButton, &QPushButton::clicked, this,
            [this] { start(AdvancedAction::SimulateRetries); });
    connect(cancelButton, &QPushButton::clicked, this, &TForm3::cancel);
    connect(copyCommandButton, &QPushButton::clicked, this, &TForm3::copyCommand);
    connect(historyList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && static_cast<std::size_t>(row) < history_.size()) {
            showRecord(history_[static_cast<std::size_t>(row)]);
        }
    });
    connect(poll_, &QTimer::timeout, this, &TForm3::pollExchange);
}

// ---- settings and the main window's fields ----

void TForm3::loadSettings() {
    const auto stored = vantrel::ui::loadAdvancedFields(setup_.settingsFile);
    filling_ = true;
    const int mode = modeBox->findData(QString::fromStdString(stored.mode));
    modeBox->setCurrentIndex(mode < 0 ? 0 : mode);
    aesKeyEdit->setText(QString::fromStdString(stored.encodingAesKey));
    appIdEdit->setText(QString::fromStdString(stored.appId));
    caFileEdit->setText(QString::fromStdString(stored.caFile));
    int type = typeBox->findData(QString::fromStdString(stored.pushType));
    if (type < 0) {
        type = typeBox->findData(QStringLiteral("text"));
    }
    typeBox->setCurrentIndex(type);
    filling_ = false;
}

void TForm3::saveSettings() {
    try {
        vantrel::ui::saveAdvancedFields(setup_.settingsFile.file,
                                        {.mode = utf8(modeBox->currentData().toString()),
                                         .encodingAesKey = utf8(aesKeyEdit->text()),
                                         .appId = utf8(appIdEdit->text()),
                                         .caFile = utf8(caFileEdit->text()),
                                         .pushType = utf8(typeBox->currentData().toString())});
    } catch (const vantrel::settings::SettingsWriteError& error) {
        setStatus(QStringLiteral("设置未能保存：") + QString::fromLocal8Bit(error.what()));
    }
}

void TForm3::takeMainFields() {
    if (!setup_.mainFields) {
        return;
    }
    const MainWindowFields fields = setup_.mainFields();
    filling_ = true;
    urlEdit->setText(fields.url);
    tokenEdit->setText(fields.token);
    followerEdit->setText(fields.follower);
    accountEdit->setText(fields.account);
    filling_ = false;
    refreshRequest();
}

void TForm3::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) { // shown by the program, not restored by the window system
        takeMainFields();
    }
}

void TForm3::closeEvent(QCloseEvent* event) {
    saveSettings();
    hide(); // kept for the rest of the run, history and all
    event->ignore();
}

// ---- the push being put together ----

void TForm3::fillFieldTable() {
    const auto* type = platform::findPushType(utf8(typeBox->currentData().toString()));
    const bool wasFilling = std::exchange(filling_, true);
    fieldTable->setRowCount(0);
    if (type != nullptr) {
        for (std::size_t i = 0; i < type->elements.size(); ++i) {
            const auto& element = type->elements[i];
            if (hasOwnField(element)) {
                continue;
            }
            const int row = fieldTable->rowCount();
            fieldTable->insertRow(row);
            auto* name = new QTableWidgetItem(fromUtf8(element.path));
            name->setFlags(Qt::ItemIsEnabled);
            name->setData(kElementRole, static_cast<int>(i));
            QString tip = fromUtf8(element.option);
            if (element.fill != platform::Fill::Default) {
                tip += QStringLiteral("：留空则自动生成");
            } else if (element.optional) {
                tip += QStringLiteral("：留空则不发送");
            }
            name->setToolTip(tip);
            fieldTable->setItem(row, 0, name);
            fieldTable->setItem(row, 1,
                                new QTableWidgetItem(element.fill == platform::Fill::Default
                                                         ? fromUtf8(element.defaultValue)
                                                         : QString()));
        }
    }
    filling_ = wasFilling;
}

std::optional<ExchangeOrder> TForm3::makeOrder(QString& problem) {
    const auto* type = platform::findPushType(utf8(typeBox->currentData().toString()));
    if (type == nullptr) {
        problem = QStringLiteral("请选择推送类型");
        return std::nullopt;
    }
    ExchangeOrder order;
    order.url = utf8(urlEdit->text().trimmed());
    order.token = utf8(tokenEdit->text());
    order.typeId = std::string(type->id);
    order.kind = platform::pushKindOf(type->msgType);
    order.tls.enabled = true;
    order.tls.caFile = utf8(caFileEdit->text().trimmed());

    const auto mode = kModes[std::max(0, modeBox->currentIndex())].mode;
    order.encryption.mode = mode;
    if (mode != platform::EncryptionMode::Plain) {
        const auto key = platform::parseEncodingAesKey(utf8(aesKeyEdit->text().trimmed()));
        if (!key.key) {
            problem = QStringLiteral("EncodingAESKey：") + fromUtf8(key.error);
            return std::nullopt;
        }
        if (appIdEdit->text().trimmed().isEmpty()) {
            problem = QStringLiteral("加密模式需要 AppID：它被封入每一段密文");
            return std::nullopt;
        }
        order.encryption.key = *key.key;
        order.encryption.appId = utf8(appIdEdit->text().trimmed());
    }

    platform::PushDraft draft(*type);
    for (const auto& [name, edit] :
         {std::pair{"ToUserName", accountEdit}, std::pair{"FromUserName", followerEdit}}) {
        if (auto refused = draft.set(name, utf8(edit->text()))) {
            problem = fromUtf8(*refused);
            return std::nullopt;
        }
    }
    for (int row = 0; row < fieldTable->rowCount(); ++row) {
        const auto index =
            static_cast<std::size_t>(fieldTable->item(row, 0)->data(kElementRole).toInt());
        const auto& element = type->elements.at(index);
        const QString text =
            fieldTable->item(row, 1) ? fieldTable->item(row, 1)->text() : QString();
        if (rowIsSet(element, text)) {
            order.fields.emplace_back(std::string(element.name()), utf8(text));
            if (auto refused = draft.set(element.name(), utf8(text))) {
                problem = fromUtf8(*refused);
                return std::nullopt;
            }
        }
    }
    if (editXmlBox->isChecked()) {
        order.editedBody = utf8(xmlEdit->toPlainText());
        order.composed = {*order.editedBody, utf8(accountEdit->text()), utf8(followerEdit->text()),
                          values_.nowSeconds()};
    } else {
        order.composed = draft.compose(values_);
    }
    order.push = platform::prepareComposedPush(order.composed, order.url, order.token,
                                               order.encryption, values_);
    return order;
}

void TForm3::refreshRequest() {
    pendingProblem_.clear();
    pending_ = makeOrder(pendingProblem_);
    if (!pending_) {
        requestView->setPlainText(QStringLiteral("无法生成请求：") + pendingProblem_);
        return;
    }
    if (!editXmlBox->isChecked()) {
        const QSignalBlocker quiet(xmlEdit);
        xmlEdit->setPlainText(fromUtf8(pending_->composed.xml));
    }
    net::HttpClient client;
    vantrel::ui::configureClient(client, pending_->tls);
    const auto preview = client.previewPost(pending_->push.address, pending_->push.body);
    if (preview.error != net::TransportError::None) {
        pendingProblem_ = fromUtf8(preview.reason);
        requestView->setPlainText(QStringLiteral("无法发送：") + pendingProblem_);
        return;
    }
    requestView->setPlainText(requestText(preview.bytes));
}

// ---- the exchange ----

void TForm3::setStatus(const QString& text) {
    statusLabel->setText(text);
}

void TForm3::setBusy(bool busy) {
    for (QPushButton* b : {sendButton, verifyButton, probeButton, retryButton}) {
        b->setEnabled(!busy);
    }
    cancelButton->setEnabled(busy);
    busyBar->setVisible(busy);
    if (busy) {
        poll_->start();
    } else {
        poll_->stop();
    }
}

void TForm3::start(AdvancedAction action) {
    if (busy()) {
        return;
    }
    if (!pending_ || !pendingProblem_.isEmpty()) {
        setStatus(QStringLiteral("未发送：") + pendingProblem_);
        return;
    }
    saveSettings();
    ExchangeOrder order = *pending_;
    order.action = action;
    job_ = std::make_unique<vantrel::ui::BackgroundExchange>(std::move(order));
    setBusy(true);
    setStatus(fromUtf8(vantrel::ui::actionTitle(action)) + QStringLiteral("中……"));
}

void TForm3::pollExchange() {
    if (!job_ || !job_->finished()) {
        return;
    }
    ExchangeRecord record = job_->take();
    job_.reset();
    setBusy(false);
    setStatus(
        fromUtf8(vantrel::ui::actionTitle(record.order.action)) +
        (record.succeeded ? QStringLiteral("完成") : QStringLiteral("完成，有问题，见“检查”")));
    addToHistory(std::move(record));
    refreshRequest(); // a fresh MsgId, nonce and timestamp for the next push
}

void TForm3::cancel() {
    if (!job_) {
        return;
    }
    // The worker cannot be stopped inside a network wait: it is left to end within its
    // own time limit in the background, and what it brings back is dropped.
    job_.reset();
    setBusy(false);
    setStatus(QStringLiteral("已取消"));
}

void TForm3::addToHistory(ExchangeRecord record) {
    history_.push_back(std::move(record));
    historyList->addItem(historyTitle(history_.back()));
    if (history_.size() > kHistoryLength) {
        history_.pop_front();
        delete historyList->takeItem(0);
    }
    historyList->setCurrentRow(historyList->count() - 1); // shows it
}

void TForm3::showRecord(const ExchangeRecord& record) {
    if (const auto* delivery = record.lastDelivery()) {
        requestView->setPlainText(requestText(delivery->request));
    }
    rawView->setPlainText(rawText(record));
    decryptedView->setPlainText(decryptedText(record));
    checkView->setPlainText(checkText(record));
    if (record.order.action == AdvancedAction::VerifyUrl) {
        chatPreview->clear(); // a handshake, nothing a follower sees
    } else {
        chatPreview->showReply(record.content, record.pictures);
    }
    latencyLabel->setText(latencyText(record));
}

void TForm3::copyCommand() {
    const int row = historyList->currentRow();
    const ExchangeOrder* order = nullptr;
    if (row >= 0 && static_cast<std::size_t>(row) < history_.size()) {
        order = &history_[static_cast<std::size_t>(row)].order;
    } else if (pending_) {
        order = &*pending_;
    }
    if (order == nullptr) {
        setStatus(QStringLiteral("没有可复制的命令：") + pendingProblem_);
        return;
    }
    QGuiApplication::clipboard()->setText(fromUtf8(vantrel::ui::sendCommandFor(*order)));
    if (order->encryption.mode != platform::EncryptionMode::Plain) {
        setStatus(QStringLiteral("命令已复制。EncodingAESKey 没有写进命令：运行前请设置环境变量 ") +
                  fromUtf8(vantrel::ui::kAesKeyVariable));
    } else {
        setStatus(QStringLiteral("命令已复制"));
    }
}

void showAdvancedWindow(QWidget& owner, const vantrel::settings::SettingsLocation& settingsFile,
                        std::function<MainWindowFields()> mainFields) {
    if (Form3 == nullptr) {
        Form3 =
            new TForm3({.settingsFile = settingsFile, .mainFields = std::move(mainFields)}, &owner);
    }
    Form3->show();
    Form3->raise();
    Form3->activateWindow();
}
