#include "ui/advanced/advanced_window.h"

#include "ui/common/form_rows.h"

#include "message/reply_decoding.h"
#include "platform/encryption_setup.h"
#include "platform/message_crypt.h"
#include "platform/push_catalogue.h"
#include "platform/push_draft.h"
#include "platform/reply_check.h"
#include "platform/reply_judgement.h"
#include "settings/profile_file.h"
#include "ui/advanced/advanced_settings.h"
#include "ui/advanced/chat_preview.h"
#include "ui/advanced/chinese_menus.h"
#include "ui/advanced/failure_text.h"
#include "ui/advanced/news_picture.h"
#include "ui/advanced/result_text.h"
#include "ui/advanced/send_command.h"
#include "ui/common/fonts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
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
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

using vantrel::ui::AdvancedAction;
using vantrel::ui::ExchangeOrder;
using vantrel::ui::ExchangeRecord;
using vantrel::ui::HistoryEntry;
namespace platform = vantrel::platform;
namespace net = vantrel::net;

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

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

// The host part of an address, for deciding whose pictures load without asking.
QString hostOf(const std::string& address) {
    return QUrl(fromUtf8(address)).host().toLower();
}

// The rows the form needs for the type with the most elements of its own.
int mostFormRows() {
    std::size_t most = 0;
    for (const auto& type : platform::pushCatalogue()) {
        most = std::max<std::size_t>(
            most, static_cast<std::size_t>(
                      std::count_if(type.elements.begin(), type.elements.end(),
                                    [](const auto& element) { return !hasOwnField(element); })));
    }
    return static_cast<int>(most);
}

} // namespace

AdvancedWindow::AdvancedWindow(AdvancedWindowSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)) {
    new vantrel::ui::ChineseContextMenus(this);
    createControls();
    loadSettings();
    fillFieldTable();
    bindEvents();
    refreshRequest();
}

AdvancedWindow::~AdvancedWindow() {
    // While the chat it feeds is still whole: its threads joined, its file closed.
    apiPanel->stop();
    // An exchange still running is cancelled and its thread joined with the children.
}

void AdvancedWindow::createControls() {
    setObjectName(QStringLiteral("advancedWindow"));
    setWindowTitle(QStringLiteral("高级接口调试"));
    setWindowFlag(Qt::Window);
    // Not counted when the program decides whether its last window has closed: closing
    // the main window still ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(vantrel::ui::sansSerifFont(9));

    using vantrel::ui::named;
    const auto memo = [](const char* name, bool readOnly) {
        auto* box = named(new QPlainTextEdit, name);
        box->setReadOnly(readOnly);
        box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box->setTabChangesFocus(true);
        QFont fixed(QStringLiteral("monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
        box->setFont(fixed);
        return box;
    };
    const int line = fontMetrics().height();

    // Connection.
    auto* connection = named(new QGroupBox(QStringLiteral("连接")), "connectionGroup");
    auto* connectionForm = new QFormLayout(connection);
    urlEdit = named(new QLineEdit, "urlEdit");
    urlEdit->setPlaceholderText(QStringLiteral("http:// 或 https://"));
    urlEdit->setToolTip(QStringLiteral("开发者服务器接收推送的地址，取自主窗口"));
    tokenEdit = named(new QLineEdit, "tokenEdit");
    tokenEdit->setToolTip(QStringLiteral("公众号后台填写的令牌，用于签名"));
    modeBox = named(new QComboBox, "modeBox");
    for (const auto& mode : platform::encryptionModeNames()) {
        modeBox->addItem(fromUtf8(mode.title), fromUtf8(mode.name));
    }
    modeBox->setToolTip(QStringLiteral("明文：不加密；兼容：明文和密文都发；安全：只发密文"));
    aesKeyEdit = named(new QLineEdit, "aesKeyEdit");
    aesKeyEdit->setEchoMode(QLineEdit::Password);
    aesKeyEdit->setPlaceholderText(QStringLiteral("43 个字符"));
    aesKeyEdit->setToolTip(QStringLiteral("公众号后台的消息加解密密钥，兼容和安全模式需要"));
    showKeyBox = named(new QCheckBox(QStringLiteral("显示")), "showKeyBox");
    showKeyBox->setAccessibleName(QStringLiteral("显示 EncodingAESKey"));
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(aesKeyEdit, 1);
    keyRow->addWidget(showKeyBox);
    appIdEdit = named(new QLineEdit, "appIdEdit");
    appIdEdit->setToolTip(QStringLiteral("公众号的 AppID，加密模式下封入每一段密文"));
    caFileEdit = named(new QLineEdit, "caFileEdit");
    caFileEdit->setPlaceholderText(QStringLiteral("自签名证书的 CA 文件（PEM），可不填"));
    caFileEdit->setToolTip(QStringLiteral("https 服务器用自己的 CA 签发证书时，信任这个 CA"));
    caBrowseButton = named(new QPushButton(QStringLiteral("浏览(&B)…")), "caBrowseButton");
    caBrowseButton->setAccessibleName(QStringLiteral("选择 CA 证书文件"));
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(caFileEdit, 1);
    caRow->addWidget(caBrowseButton);
    vantrel::ui::addLabelledRow(connectionForm, QStringLiteral("服务器 URL"), urlEdit);
    vantrel::ui::addLabelledRow(connectionForm, QStringLiteral("令牌 Token"), tokenEdit);
    vantrel::ui::addLabelledRow(connectionForm, QStringLiteral("消息加解密方式"), modeBox);
    vantrel::ui::addLabelledRow(connectionForm, QStringLiteral("EncodingAESKey"), aesKeyEdit,
                                keyRow);
    vantrel::ui::addLabelledRow(connectionForm, QStringLiteral("AppID"), appIdEdit);
    vantrel::ui::addLabelledRow(connectionForm, QStringLiteral("CA 证书文件"), caFileEdit, caRow);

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
    typeBox->setToolTip(QStringLiteral("平台推送的消息或事件"));
    followerEdit = named(new QLineEdit, "followerEdit");
    followerEdit->setToolTip(QStringLiteral("推送的 FromUserName：发消息的粉丝"));
    accountEdit = named(new QLineEdit, "accountEdit");
    accountEdit->setToolTip(QStringLiteral("推送的 ToUserName：公众号的原始 ID"));
    vantrel::ui::addLabelledRow(pushForm, QStringLiteral("推送类型"), typeBox);
    vantrel::ui::addLabelledRow(pushForm, QStringLiteral("粉丝 OPENID"), followerEdit);
    vantrel::ui::addLabelledRow(pushForm, QStringLiteral("公众号 ID"), accountEdit);
    pushLayout->addLayout(pushForm);
    fieldTable = named(new QTableWidget(0, 2), "fieldTable");
    fieldTable->setAccessibleName(QStringLiteral("推送的元素"));
    fieldTable->setHorizontalHeaderLabels({QStringLiteral("元素"), QStringLiteral("值")});
    fieldTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    fieldTable->horizontalHeader()->setStretchLastSection(true);
    fieldTable->verticalHeader()->hide();
    fieldTable->verticalHeader()->setDefaultSectionSize(line + 8);
    fieldTable->setTabKeyNavigation(false); // Tab leaves the table; arrows move inside it
    // Every row of the type with the most elements, without scrolling.
    fieldTable->setMinimumHeight(fieldTable->horizontalHeader()->sizeHint().height() +
                                 mostFormRows() * (line + 8) + 2 * fieldTable->frameWidth() + 2);
    pushLayout->addWidget(fieldTable);
    editXmlBox = named(new QCheckBox(QStringLiteral("编辑 XML")), "editXmlBox");
    editXmlBox->setToolTip(QStringLiteral("自己写推送的 XML；发送前仍会签名（和加密）"));
    pushLayout->addWidget(editXmlBox);
    xmlEdit = memo("xmlEdit", true);
    xmlEdit->setAccessibleName(QStringLiteral("推送的 XML"));
    xmlEdit->setMinimumHeight(4 * line);
    pushLayout->addWidget(xmlEdit, 1);

    // Actions, each with its key (Alt and the underlined letter).
    auto* actions = new QHBoxLayout;
    const auto button = [actions](const char* name, const QString& caption, const QString& tip) {
        auto* b = named(new QPushButton(caption), name);
        b->setToolTip(tip);
        actions->addWidget(b);
        return b;
    };
    sendButton = button("sendButton", QStringLiteral("发送(&S)"),
                        QStringLiteral("推送一次，等服务器回复（Ctrl+Enter）"));
    verifyButton = button("verifyButton", QStringLiteral("验证 URL(&V)"),
                          QStringLiteral("URL 验证握手，再用伪造的签名握手一次"));
    probeButton = button("probeButton", QStringLiteral("伪造签名探测(&F)"),
                         QStringLiteral("推送，再用错误的签名推送同一消息"));
    retryButton = button("retryButton", QStringLiteral("模拟重试(&R)"),
                         QStringLiteral("按平台的时钟：每次 5 秒，共推送三次"));
    cancelButton =
        button("cancelButton", QStringLiteral("取消(&C)"), QStringLiteral("放弃正在进行的交换"));
    cancelButton->setEnabled(false);

    auto* form = named(new QWidget, "formPanel");
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(connection);
    formLayout->addWidget(push, 1);
    // A screen too small for the whole form scrolls it instead of squeezing its rows.
    auto* formScroll = named(new QScrollArea, "formScroll");
    formScroll->setWidget(form);
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    formScroll->setMinimumWidth(form->minimumSizeHint().width() + 20);
    auto* pushPage = named(new QWidget, "pushPage");
    auto* pushPageLayout = new QVBoxLayout(pushPage);
    pushPageLayout->setContentsMargins(0, 0, 0, 0);
    pushPageLayout->addWidget(formScroll, 1);
    pushPageLayout->addLayout(actions);
    // The local API: nothing listens and no file opens until its 启动.
    apiPanel = new vantrel::ui::ApiPanel;
    leftTabs = named(new QTabWidget, "leftTabs");
    leftTabs->setAccessibleName(QCoreApplication::translate("AdvancedWindow", "Push and API"));
    leftTabs->addTab(pushPage, QStringLiteral("推送"));
    leftTabs->addTab(apiPanel, QCoreApplication::translate("AdvancedWindow", "Platform API"));
    auto* left = named(new QWidget, "leftPanel");
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(leftTabs, 1);

    // Request and result.
    auto* request = named(new QGroupBox(QStringLiteral("将要发出的请求")), "requestGroup");
    auto* requestLayout = new QVBoxLayout(request);
    requestView = memo("requestView", true);
    requestView->setAccessibleName(QStringLiteral("将要发出的请求"));
    requestView->setMinimumHeight(5 * line);
    requestNote =
        named(new QLabel(QStringLiteral("预览。发送时按当时的时间重新生成时间戳、nonce 和签名")),
              "requestNote");
    requestNote->setWordWrap(true);
    requestNote->setStyleSheet(QStringLiteral("color: #666666;"));
    requestLayout->addWidget(requestView, 1);
    requestLayout->addWidget(requestNote);
    resultTabs = named(new QTabWidget, "resultTabs");
    resultTabs->setAccessibleName(QStringLiteral("结果"));
    rawView = memo("rawView", true);
    rawView->setAccessibleName(QStringLiteral("原始回复"));
    decryptedView = memo("decryptedView", true);
    decryptedView->setAccessibleName(QStringLiteral("解密后"));
    checkView = memo("checkView", true);
    checkView->setAccessibleName(QStringLiteral("检查"));
    conversationPane = new vantrel::ui::ConversationPane;
    chatPreview = conversationPane->preview;
    resultTabs->addTab(rawView, QStringLiteral("原始回复"));
    resultTabs->addTab(decryptedView, QStringLiteral("解密后"));
    resultTabs->addTab(checkView, QStringLiteral("检查"));
    resultTabs->addTab(conversationPane, QStringLiteral("预览"));
    resultTabs->setMinimumHeight(10 * line);
    historyMark = named(new QLabel, "historyMark");
    historyMark->setTextFormat(Qt::PlainText);
    historyMark->setStyleSheet(QStringLiteral("background: #fff4d6; padding: 2px;"));
    historyMark->hide();
    latencyLabel = named(new QLabel, "latencyLabel");
    copyBodyButton = named(new QPushButton(QStringLiteral("复制回复正文(&Y)")), "copyBodyButton");
    copyBodyButton->setToolTip(QStringLiteral("把显示的回复正文复制到剪贴板"));
    saveBodyButton = named(new QPushButton(QStringLiteral("保存回复正文(&A)…")), "saveBodyButton");
    saveBodyButton->setToolTip(QStringLiteral("把显示的回复正文原样存入文件"));
    auto* resultFoot = new QHBoxLayout;
    resultFoot->addWidget(latencyLabel, 1);
    resultFoot->addWidget(copyBodyButton);
    resultFoot->addWidget(saveBodyButton);
    auto* right = named(new QSplitter(Qt::Vertical), "requestResultSplitter");
    right->setChildrenCollapsible(false);
    right->addWidget(request);
    auto* result = named(new QWidget, "resultPanel");
    auto* resultLayout = new QVBoxLayout(result);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->addWidget(historyMark);
    resultLayout->addWidget(resultTabs, 1);
    resultLayout->addLayout(resultFoot);
    right->addWidget(result);
    right->setStretchFactor(0, 2);
    right->setStretchFactor(1, 3);

    // History.
    auto* history = named(new QGroupBox(QStringLiteral("历史（最近 50 次）")), "historyGroup");
    auto* historyLayout = new QHBoxLayout(history);
    historyList = named(new QListWidget, "historyList");
    historyList->setAccessibleName(QStringLiteral("历史"));
    historyList->setMinimumHeight(3 * (line + 4));
    copyCommandButton =
        named(new QPushButton(QStringLiteral("复制为命令(&M)")), "copyCommandButton");
    copyCommandButton->setToolTip(QStringLiteral("复制发送同一推送的 vantrel-send 命令"));
    clearHistoryButton =
        named(new QPushButton(QStringLiteral("清空历史(&E)")), "clearHistoryButton");
    auto* historyButtons = new QVBoxLayout;
    historyButtons->addWidget(copyCommandButton);
    historyButtons->addWidget(clearHistoryButton);
    historyButtons->addStretch(1);
    historyLayout->addWidget(historyList, 1);
    historyLayout->addLayout(historyButtons);

    auto* top = named(new QSplitter(Qt::Horizontal), "formSplitter");
    top->setChildrenCollapsible(false);
    top->addWidget(left);
    top->addWidget(right);
    top->setStretchFactor(0, 2);
    top->setStretchFactor(1, 3);
    auto* whole = named(new QSplitter(Qt::Vertical), "historySplitter");
    whole->setChildrenCollapsible(false);
    whole->addWidget(top);
    whole->addWidget(history);
    whole->setStretchFactor(0, 4);
    whole->setStretchFactor(1, 1);

    busyBar = named(new QProgressBar, "busyBar");
    busyBar->setRange(0, 0); // moving, no percentage
    busyBar->setMaximumWidth(160);
    busyBar->setTextVisible(false);
    busyBar->setAccessibleName(QStringLiteral("正在交换"));
    busyBar->hide();
    statusLabel = named(new QLabel, "statusLabel");
    statusLabel->setTextFormat(Qt::PlainText);
    auto* status = new QHBoxLayout;
    status->addWidget(busyBar);
    status->addWidget(statusLabel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(whole, 1);
    layout->addLayout(status);

    // The smallest size at which every pane keeps its rows whole; the form scrolls.
    setMinimumSize(kMinimumSize.expandedTo(layout->minimumSize()));
    resize(kDefaultSize.expandedTo(minimumSize()));

    auto* sendKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    auto* sendKeypad = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    for (QShortcut* key : {sendKey, sendKeypad}) {
        connect(key, &QShortcut::activated, this, [this] {
            if (sendButton->isEnabled()) {
                start(AdvancedAction::Send);
            }
        });
    }
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
}

void AdvancedWindow::bindEvents() {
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
    connect(cancelButton, &QPushButton::clicked, this, &AdvancedWindow::cancel);
    connect(copyCommandButton, &QPushButton::clicked, this, &AdvancedWindow::copyCommand);
    connect(clearHistoryButton, &QPushButton::clicked, this, &AdvancedWindow::clearHistory);
    connect(copyBodyButton, &QPushButton::clicked, this, &AdvancedWindow::copyReplyBody);
    connect(saveBodyButton, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("保存回复正文"));
        if (!file.isEmpty()) {
            saveReplyBody(file);
        }
    });
    connect(caBrowseButton, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("选择 CA 证书文件"), caFileEdit->text(),
            QStringLiteral("PEM 证书 (*.pem *.crt *.cer);;所有文件 (*)"));
        if (!file.isEmpty()) {
            caFileEdit->setText(file);
        }
    });
    connect(historyList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && static_cast<std::size_t>(row) < history_.size()) {
            showEntry(static_cast<std::size_t>(row));
        }
    });
    apiPanel->setDeveloperServerSource([this] { return developerServer(); });
    connect(apiPanel, &vantrel::ui::ApiPanel::callRecorded, conversationPane,
            &vantrel::ui::ConversationPane::addCall);
    connect(apiPanel, &vantrel::ui::ApiPanel::runningChanged, this, [this](bool running) {
        auto* service = apiPanel->service();
        conversationPane->setMediaSource(
            running ? std::function([service](const std::string& id) -> std::optional<std::string> {
                if (auto media = service->media(id)) {
                    return std::move(media->bytes);
                }
                return std::nullopt;
            })
                    : nullptr);
        if (running) {
            conversationPane->setMenu(service->menu().value_or(std::string{}));
        }
    });
    connect(conversationPane, &vantrel::ui::ConversationPane::menuTapped, this,
            [this](const platform::api::MenuTap& tap, const QString& openid) {
                sendPush(tap.pushType, tap.fields, openid);
            });
    connect(
        conversationPane, &vantrel::ui::ConversationPane::scanRequested, this,
        [this](const QString& ticket, const QString& openid) {
            const QString who = openid.isEmpty() ? followerEdit->text() : openid;
            const auto at = QDateTime::currentMSecsSinceEpoch();
            const QString why = apiPanel->scanQrCode(utf8(ticket), utf8(who));
            if (why.isEmpty()) { // its push, logged once delivered, is a line of then
                conversationPane->noteScan(utf8(who), at);
            }
            setStatus(
                why.isEmpty()
                    ? QCoreApplication::translate("AdvancedWindow", "%1 scanned the QR code")
                          .arg(who)
                    : QCoreApplication::translate("AdvancedWindow", "Not scanned: %1").arg(why));
        });
    connect(chatPreview, &vantrel::ui::ChatPreview::loadPicturesRequested, this, [this] {
        if (shown_ < history_.size()) {
            for (const auto& article : history_[shown_].record.content.articles) {
                allowedHosts_.insert(hostOf(article.picUrl));
            }
            showPictures();
        }
    });
}

// ---- settings and the main window's fields ----

void AdvancedWindow::loadSettings() {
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
    apiPanel->loadFields(stored);
    filling_ = false;
}

void AdvancedWindow::saveSettings() {
    vantrel::ui::AdvancedFields fields;
    fields.mode = utf8(modeBox->currentData().toString());
    fields.encodingAesKey = utf8(aesKeyEdit->text());
    fields.appId = utf8(appIdEdit->text());
    fields.caFile = utf8(caFileEdit->text());
    fields.pushType = utf8(typeBox->currentData().toString());
    apiPanel->storeFields(fields);
    try {
        vantrel::ui::saveAdvancedFields(setup_.settingsFile.file, fields);
    } catch (const vantrel::settings::SettingsWriteError& error) {
        setStatus(QStringLiteral("设置未能保存：") + QString::fromLocal8Bit(error.what()));
    }
}

void AdvancedWindow::takeMainFields() {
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

void AdvancedWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) { // shown by the program, not restored by the window system
        takeMainFields();
    }
}

void AdvancedWindow::closeEvent(QCloseEvent* event) {
    saveSettings();
    hide(); // kept for the rest of the run, history and all
    event->ignore();
}

// ---- the push being put together ----

void AdvancedWindow::fillFieldTable() {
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

std::optional<ExchangeOrder> AdvancedWindow::connectionOrder(QString& problem) {
    ExchangeOrder order;
    order.url = utf8(urlEdit->text().trimmed());
    order.token = utf8(tokenEdit->text());
    order.tls.enabled = true;
    order.tls.caFile = utf8(caFileEdit->text().trimmed());

    const auto modes = platform::encryptionModeNames();
    const auto mode = modes[static_cast<std::size_t>(std::max(0, modeBox->currentIndex()))].mode;
    auto encryption = platform::setUpEncryption(mode, utf8(aesKeyEdit->text().trimmed()),
                                                utf8(appIdEdit->text().trimmed()));
    switch (encryption.problem) {
    case platform::EncryptionProblem::BadKey:
        problem = QStringLiteral("EncodingAESKey：") + fromUtf8(encryption.keyError);
        return std::nullopt;
    case platform::EncryptionProblem::NoAppId:
        problem = QStringLiteral("加密模式需要 AppID：它被封入每一段密文");
        return std::nullopt;
    case platform::EncryptionProblem::None:
        break;
    }
    order.encryption = std::move(*encryption.encryption);
    return order;
}

platform::api::DeveloperServer AdvancedWindow::developerServer() {
    QString problem;
    auto order = connectionOrder(problem);
    platform::api::DeveloperServer server;
    server.accountId = utf8(accountEdit->text());
    if (order) {
        server.url = order->url;
        server.token = order->token;
        server.encryption = order->encryption;
        server.tls = order->tls;
    }
    return server;
}

std::optional<ExchangeOrder> AdvancedWindow::makeOrder(QString& problem) {
    const auto* type = platform::findPushType(utf8(typeBox->currentData().toString()));
    if (type == nullptr) {
        problem = QStringLiteral("请选择推送类型");
        return std::nullopt;
    }
    auto order = connectionOrder(problem);
    if (!order) {
        return std::nullopt;
    }
    order->typeId = std::string(type->id);
    order->kind = platform::pushKindOf(type->msgType);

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
            order->fields.emplace_back(std::string(element.name()), utf8(text));
            if (auto refused = draft.set(element.name(), utf8(text))) {
                problem = fromUtf8(*refused);
                return std::nullopt;
            }
        }
    }
    if (editXmlBox->isChecked()) {
        order->editedBody = utf8(xmlEdit->toPlainText());
        order->composed = {*order->editedBody, utf8(accountEdit->text()),
                           utf8(followerEdit->text()), values_.nowSeconds()};
    } else {
        order->composed = draft.compose(values_);
    }
    order->push = platform::prepareComposedPush(order->composed, order->url, order->token,
                                                order->encryption, values_);
    return order;
}

void AdvancedWindow::refreshRequest() {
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

void AdvancedWindow::setStatus(const QString& text) {
    statusLabel->setText(text);
}

void AdvancedWindow::setBusy(bool busy) {
    for (QPushButton* b : {sendButton, verifyButton, probeButton, retryButton}) {
        b->setEnabled(!busy);
    }
    cancelButton->setEnabled(busy);
    busyBar->setVisible(busy);
}

void AdvancedWindow::start(AdvancedAction action) {
    if (busy()) {
        return;
    }
    if (!pending_ || !pendingProblem_.isEmpty()) {
        setStatus(QStringLiteral("未发送：") + pendingProblem_);
        return;
    }
    saveSettings();
    // Made now rather than when previewed: CreateTime, timestamp, nonce and signature of
    // the moment it goes, and never those of an earlier, cancelled attempt.
    QString problem;
    auto fresh = makeOrder(problem);
    if (!fresh) {
        setStatus(QStringLiteral("未发送：") + problem);
        return;
    }
    fresh->action = action;
    launch(std::move(*fresh));
}

void AdvancedWindow::sendPush(const std::string& typeId,
                              const std::vector<std::pair<std::string, std::string>>& fields,
                              const QString& openid) {
    const auto refuse = [this](const QString& why) { setStatus(QStringLiteral("未发送：") + why); };
    if (busy()) {
        return refuse(
            QCoreApplication::translate("AdvancedWindow", "an exchange is still running"));
    }
    const auto* type = platform::findPushType(typeId);
    QString problem;
    auto order = connectionOrder(problem);
    if (type == nullptr || !order) {
        return refuse(problem);
    }
    order->typeId = typeId;
    order->kind = platform::pushKindOf(type->msgType);
    order->fields = fields;
    platform::PushDraft draft(*type);
    const QString follower = openid.isEmpty() ? followerEdit->text() : openid;
    for (const auto& [name, value] :
         {std::pair{std::string("ToUserName"), utf8(accountEdit->text())},
          std::pair{std::string("FromUserName"), utf8(follower)}}) {
        if (auto refused = draft.set(name, value)) {
            return refuse(fromUtf8(*refused));
        }
    }
    for (const auto& [name, value] : fields) {
        if (auto refused = draft.set(name, value)) {
            return refuse(fromUtf8(*refused));
        }
    }
    order->composed = draft.compose(values_);
    order->push = platform::prepareComposedPush(order->composed, order->url, order->token,
                                                order->encryption, values_);
    launch(std::move(*order));
}

void AdvancedWindow::launch(ExchangeOrder order) {
    const AdvancedAction action = order.action;
    if (action != AdvancedAction::VerifyUrl) {
        // Before it goes: a server that answers at once through the API finds the
        // follower's 48 hours open.
        apiPanel->notePush(order.composed);
    }
    running_ = order;
    job_ = new vantrel::ui::ExchangeRun(std::move(order), this);
    connect(job_, &vantrel::ui::ExchangeRun::deliveryEnded, this, &AdvancedWindow::showProgress);
    connect(job_, &vantrel::ui::ExchangeRun::finished, this, &AdvancedWindow::exchangeFinished);
    connect(job_, &vantrel::ui::ExchangeRun::ended, job_, &QObject::deleteLater);
    setBusy(true);
    setStatus(fromUtf8(vantrel::ui::actionTitle(action)) + QStringLiteral("中……"));
}

void AdvancedWindow::showProgress(const ExchangeRecord& soFar) {
    rawView->setPlainText(rawText(soFar));
    checkView->setPlainText(checkText(soFar));
    latencyLabel->setText(latencyText(soFar));
    emit deliveryRecorded(soFar);
}

void AdvancedWindow::exchangeFinished(const ExchangeRecord& finished) {
    ExchangeRecord record = finished;
    job_ = nullptr; // deletes itself once its thread is joined
    setBusy(false);
    setStatus(
        fromUtf8(vantrel::ui::actionTitle(record.order.action)) +
        (record.succeeded ? QStringLiteral("完成") : QStringLiteral("完成，有问题，见“检查”")));
    running_.reset();
    addToHistory({std::move(record), false});
    refreshRequest(); // a fresh MsgId, nonce and timestamp for the next push
}

void AdvancedWindow::cancel() {
    if (!job_) {
        return;
    }
    // The cancel reaches the worker's network wait, which ends at once; nothing more is
    // sent, and the worker, still this window's child, deletes itself when joined.
    job_->cancel();
    job_->disconnect(this);
    job_ = nullptr;
    setBusy(false);
    setStatus(QStringLiteral("已取消"));
    if (running_) {
        ExchangeRecord record;
        record.order = std::move(*running_);
        record.started = std::chrono::system_clock::now();
        record.notes.push_back("已取消：没有等到回复");
        addToHistory({std::move(record), true});
        running_.reset();
    }
    refreshRequest();
}

void AdvancedWindow::addToHistory(HistoryEntry entry) {
    entry.exchange = ++exchangesMade_;
    if (!entry.cancelled && entry.record.order.action != AdvancedAction::VerifyUrl &&
        !entry.record.deliveries.empty()) {
        conversationPane->addExchange(entry.exchange, entry.record);
    }
    history_.push_back(std::move(entry));
    historyList->addItem(vantrel::ui::historyTitle(history_.back()));
    if (history_.size() > kHistoryLength) {
        history_.pop_front();
        delete historyList->takeItem(0);
    }
    historyList->setCurrentRow(historyList->count() - 1); // shows it
}

void AdvancedWindow::clearHistory() {
    const QSignalBlocker quiet(historyList);
    historyList->clear();
    history_.clear();
    shown_ = kNothingShown;
    pictureCache_.clear();
    for (QPlainTextEdit* view : {rawView, decryptedView, checkView}) {
        view->clear();
    }
    conversationPane->clear();
    latencyLabel->clear();
    historyMark->hide();
    setStatus(QStringLiteral("历史已清空"));
}

void AdvancedWindow::showEntry(std::size_t index) {
    shown_ = index;
    const HistoryEntry& entry = history_[index];
    const ExchangeRecord& record = entry.record;
    // The request pane keeps showing what 发送 sends; an older exchange is marked here.
    const bool newest = index + 1 == history_.size();
    historyMark->setText((newest ? QStringLiteral("最近一次：") : QStringLiteral("历史记录：")) +
                         vantrel::ui::historyTitle(entry) +
                         (newest ? QString() : QStringLiteral("（它发出的请求见“原始回复”）")));
    historyMark->setVisible(true);
    rawView->setPlainText(vantrel::ui::rawText(record));
    decryptedView->setPlainText(vantrel::ui::decryptedText(record));
    checkView->setPlainText(vantrel::ui::checkText(record));
    if (record.order.action == AdvancedAction::VerifyUrl || entry.cancelled) {
        chatPreview->clear(); // nothing a follower sees
    } else if (vantrel::ui::decryptionFailed(record)) {
        chatPreview->showNote(QStringLiteral("回复未能解密，粉丝看不到任何内容"));
    } else {
        showPictures(); // the reply now, each picture as it arrives
    }
    latencyLabel->setText(vantrel::ui::latencyText(record));
}

// The shown news' pictures: those already fetched, the rest fetched now when they come
// from the server's own host or one the person allowed, and otherwise left waiting for
// 加载图片.
void AdvancedWindow::showPictures() {
    using vantrel::ui::CardPicture;
    if (shown_ >= history_.size()) {
        return;
    }
    const ExchangeRecord& record = history_[shown_].record;
    const QString serverHost = hostOf(record.order.url);
    std::vector<CardPicture> pictures;
    for (const auto& article : record.content.articles) {
        CardPicture picture;
        const QString host = hostOf(article.picUrl);
        if (article.picUrl.empty()) {
            picture.state = CardPicture::State::None;
        } else if (const auto known = pictureCache_.find(article.picUrl);
                   known != pictureCache_.end()) {
            picture = known->second;
        } else if (host == serverHost || allowedHosts_.contains(host)) {
            picture.state = CardPicture::State::Waiting;
            if (pictureCache_.size() >= kPictureCacheLength) {
                std::erase_if(pictureCache_, [](const auto& entry) {
                    return entry.second.state != CardPicture::State::Waiting;
                });
            }
            pictureCache_[article.picUrl] = picture;
            const std::string address = article.picUrl;
            vantrel::ui::fetchNewsPicture(address, record.order.tls, this,
                                          [this, address](vantrel::ui::PictureResult result) {
                                              pictureArrived(address, std::move(result));
                                          });
        } else {
            picture.state = CardPicture::State::Blocked;
            picture.note = host;
        }
        pictures.push_back(picture);
    }
    conversationPane->showExchange(history_[shown_].exchange, record.order.composed.fromUserName,
                                   pictures);
}

void AdvancedWindow::pictureArrived(const std::string& address, vantrel::ui::PictureResult result) {
    using vantrel::ui::CardPicture;
    const auto known = pictureCache_.find(address);
    if (known == pictureCache_.end()) {
        return; // the history was cleared meanwhile
    }
    CardPicture& picture = known->second;
    if (result.image) {
        picture = {CardPicture::State::Shown, std::move(*result.image), {}};
    } else {
        picture = {CardPicture::State::Failed, {}, result.problem};
    }
    if (shown_ >= history_.size()) {
        return;
    }
    const auto& articles = history_[shown_].record.content.articles;
    for (std::size_t i = 0; i < articles.size(); ++i) {
        if (articles[i].picUrl == address) {
            conversationPane->setPicture(i, picture);
        }
    }
}

const std::string* AdvancedWindow::shownBody() const {
    if (shown_ >= history_.size()) {
        return nullptr;
    }
    const auto* delivery = history_[shown_].record.lastDelivery();
    if (delivery == nullptr || delivery->outcome.kind == net::OutcomeKind::OtherFailure) {
        return nullptr;
    }
    return &delivery->outcome.body;
}

void AdvancedWindow::copyReplyBody() {
    const std::string* body = shownBody();
    if (body == nullptr) {
        setStatus(QStringLiteral("没有可复制的回复正文"));
        return;
    }
    QGuiApplication::clipboard()->setText(fromUtf8(*body));
    setStatus(QStringLiteral("回复正文已复制"));
}

bool AdvancedWindow::saveReplyBody(const QString& file) {
    const std::string* body = shownBody();
    if (body == nullptr) {
        setStatus(QStringLiteral("没有可保存的回复正文"));
        return false;
    }
    QFile out(file);
    // The bytes as they came, not the text as shown.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(body->data(), static_cast<qint64>(body->size())) !=
            static_cast<qint64>(body->size()) ||
        !out.flush()) {
        setStatus(QStringLiteral("回复正文未能保存：") + out.errorString());
        return false;
    }
    setStatus(QStringLiteral("回复正文已保存到 ") + file);
    return true;
}

void AdvancedWindow::copyCommand() {
    const int row = historyList->currentRow();
    const ExchangeOrder* order = nullptr;
    if (row >= 0 && static_cast<std::size_t>(row) < history_.size()) {
        order = &history_[static_cast<std::size_t>(row)].record.order;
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
    // The owner keeps the one window of the run, so it is found among its children.
    auto* window = owner.findChild<AdvancedWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (window == nullptr) {
        window = new AdvancedWindow(
            {.settingsFile = settingsFile, .mainFields = std::move(mainFields)}, &owner);
    }
    window->show();
    window->raise();
    window->activateWindow();
}
