#include "ui/main_window/Unit1.h"

#include "message/composer.h"
#include "message/message_type.h"
#include "message/notices.h"
#include "message/submission.h"
#include "settings/stored_fields.h"
#include "ui/advanced/advanced_window.h"
#include "ui/banner/banner_picture.h"
#include "ui/common/dialogs.h"
#include "ui/common/fonts.h"
#include "ui/main_window/maker_links.h"
#include "ui/main_window/memo_text.h"
#include "ui/main_window/side_texts.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>

#include <exception>
#include <stdexcept>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

// A label's caption as a spoken name: its spacing for the eye and its colon dropped.
QString accessibleCaption(const QString& caption) {
    QString name = caption.simplified();
    if (name.endsWith(u'：') || name.endsWith(u':')) {
        name.chop(1);
    }
    return name;
}

using vantrel::ui::editText;
using vantrel::ui::memoText;
using vantrel::ui::setEditText;
using vantrel::ui::setMemoText;

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Exactly Ctrl (no Shift, no Alt) and the A key. AltGr counts as Ctrl+Alt, as it does
// on Windows; X11 reports it as the group switch.
bool isSelectAllKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers held =
        key.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::GroupSwitchModifier);
    return held == Qt::ControlModifier && key.key() == Qt::Key_A;
}

void setTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

vantrel::PushValueGenerator makePushValues(const TForm1Setup& setup) {
    if (setup.pushClock && setup.pushSeeds) {
        return vantrel::PushValueGenerator(setup.pushClock, setup.pushSeeds);
    }
    return vantrel::PushValueGenerator();
}

} // namespace

TForm1Links productionLinks() {
    namespace maker = vantrel::maker;
    return TForm1Links{.siteCaption = maker::siteCaption(),
                       .panelCaption = maker::bannerPanelCaption(),
                       .homePage = maker::homePageAddress(),
                       .pluginPage = maker::pluginPageAddress(),
                       .groupJoin = maker::groupJoinAddress(),
                       .banner = maker::bannerAddress()};
}

TForm1::TForm1(TForm1Setup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), pushValues_(makePushValues(setup_)),
      exchangeGuard_({.hover = [this] { replayHover(); }, .close = [this] { close(); }}) {
    if (setup_.browserAddress == nullptr) {
        throw std::invalid_argument("TForm1: the browser window's address field is missing");
    }
    vantrel::ui::installFontSubstitutes();
    createControls();
    arrangeTabOrder();
    bindEvents();
    IdHTTP1.setRunner([this](const vantrel::net::HttpClient::Work& work) {
        exchangeGuard_.run([&work](const vantrel::net::Cancellation& cancel) { work(&cancel); });
    });
    Edit1->setFocus(); // the first control in tab order, once the window is active
}

TForm1::~TForm1() {
    IdHTTP1.setRunner({});
}

void TForm1::createControls() {
    using vantrel::ui::sansSerifFont;
    using vantrel::ui::songtiFont;
    using vantrel::ui::yaheiFont;

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("vantrel微信/QQ公众号调试工具 V1.0"));
    // A single fixed border: system menu, minimise and close, never maximised.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(510, 530);
    move(289, 112);
    setFont(sansSerifFont(8)); // the window font: controls without a font of their own

    const QFont captionFont = yaheiFont(9);
    const QFont fieldFont = sansSerifFont(8);

    // Labels size themselves to their caption from the given top-left corner.
    auto label = [this](QLabel*& control, const char* name, int left, int top, const QString& text,
                        const QFont& font) {
        control = new QLabel(this);
        control->setObjectName(QString::fromLatin1(name));
        control->setTextFormat(Qt::PlainText);
        control->setFont(font);
        control->setText(text);
        control->move(left, top);
        control->adjustSize();
    };
    auto edit = [this, &fieldFont](QLineEdit*& control, const char* name, QRect place) {
        control = new QLineEdit(this);
        control->setObjectName(QString::fromLatin1(name));
        control->setFont(fieldFont);
        setTextColour(control, QPalette::Text, Qt::red);
        control->setGeometry(place);
    };
    auto radio = [this](QRadioButton*& control, const char* name, QRect place, const QString& text,
                        const QFont& font) {
        control = new QRadioButton(text, this);
        control->setObjectName(QString::fromLatin1(name));
        control->setFont(font);
        control->setGeometry(place);
    };
    auto button = [this](QPushButton*& control, const char* name, QRect place,
                         const QString& text) {
        control = new QPushButton(text, this);
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(place);
    };
    auto memo = [this](QPlainTextEdit*& control, const char* name, QRect place, const QFont& font) {
        control = new QPlainTextEdit(this);
        control->setObjectName(QString::fromLatin1(name));
        control->setFont(font);
        control->setGeometry(place);
        control->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        control->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        control->setTabChangesFocus(true); // Tab moves on, as in every other field
    };

    // Creation order is stacking order: later controls lie above earlier ones.
    label(Label1, "Label1", 12, 12, QStringLiteral("服务器   URL"), captionFont);
    label(Label2, "Label2", 288, 12, QStringLiteral("令牌TOKEN"), captionFont);
    label(Label3, "Label3", 12, 44, QStringLiteral("粉丝OPENID"), captionFont);
    label(Label4, "Label4", 288, 44, QStringLiteral("公众号    ID"), captionFont);
    label(Label5, "Label5", 12, 264, QStringLiteral("输入关键字："), captionFont);
    label(Label6, "Label6", 12, 500, fromUtf8(setup_.links.siteCaption), songtiFont(11));
    setTextColour(Label6, QPalette::WindowText, Qt::red);
    Label6->setCursor(Qt::PointingHandCursor);
    label(Label7, "Label7", 112, 280, QStringLiteral("X"), font());
    label(Label8, "Label8", 228, 280, QStringLiteral("Y "), font());
    Label7->hide();
    Label8->hide();

    edit(Edit1, "Edit1", {100, 8, 177, 21});
    edit(Edit2, "Edit2", {368, 8, 129, 21});
    edit(Edit3, "Edit3", {100, 40, 177, 21});
    edit(Edit4, "Edit4", {368, 40, 129, 21});
    radio(RadioButton1, "RadioButton1", {12, 72, 73, 17}, QStringLiteral("文本类型"), captionFont);
    RadioButton1->setChecked(true);
    radio(RadioButton2, "RadioButton2", {268, 72, 77, 17}, QStringLiteral("菜单事件"), captionFont);
    button(Button1, "Button1", {380, 260, 120, 25}, QStringLiteral("提交消息"));
    Button1->setFont(fieldFont);
    setTextColour(Button1, QPalette::ButtonText, Qt::red);
    edit(Edit5, "Edit5", {100, 260, 269, 21});
    button(Button2, "Button2", {372, 496, 120, 25}, QStringLiteral("清空调试结果"));

    memo(Memo1, "Memo1", {8, 100, 361, 149}, sansSerifFont(9));
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An edit control's text starts a pixel inside its border, not Qt's four: the
    // preview's height holds the eleven lines of a location message only with the former.
    Memo1->document()->setDocumentMargin(1);
    memo(Memo2, "Memo2", {8, 292, 489, 197}, sansSerifFont(10));
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextColour(Memo2, QPalette::Base, Qt::black);
    setTextColour(Memo2, QPalette::Text, Qt::white);

    button(Button3, "Button3", {380, 172, 120, 25}, QStringLiteral("API插件开发"));
    radio(RadioButton3, "RadioButton3", {352, 72, 57, 17}, QStringLiteral("关注"), font());
    radio(RadioButton4, "RadioButton4", {416, 72, 77, 17}, QStringLiteral("取消关注"), font());
    button(Button4, "Button4", {380, 100, 120, 25}, QStringLiteral("高级接口调试"));
    button(Button5, "Button5", {380, 136, 120, 25}, QStringLiteral("开发者群交流"));
    button(Button6, "Button6", {380, 208, 120, 25}, QStringLiteral("关于软件版本"));
    button(Button7, "Button7", {240, 496, 120, 25}, QStringLiteral("复制调试结果"));
    radio(RadioButton5, "RadioButton5", {92, 72, 77, 17}, QStringLiteral("图片类型"), font());
    radio(RadioButton6, "RadioButton6", {180, 72, 77, 17}, QStringLiteral("位置类型"), font());
    edit(Edit6, "Edit6", {132, 276, 70, 21});
    edit(Edit7, "Edit7", {252, 276, 70, 21});
    Edit6->hide();
    Edit7->hide();
    // Screen readers name each field by the label beside it; nothing of this shows.
    for (const auto& [field, caption] :
         {std::pair{Edit1, Label1}, std::pair{Edit2, Label2}, std::pair{Edit3, Label3},
          std::pair{Edit4, Label4}, std::pair{Edit5, Label5}, std::pair{Edit6, Label7},
          std::pair{Edit7, Label8}}) {
        field->setAccessibleName(accessibleCaption(caption->text()));
    }

    // The banner panel: its own caption shows until a banner fills Image1.
    Panel1 = new QLabel(fromUtf8(setup_.links.panelCaption), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setAutoFillBackground(true);
    Panel1->setGeometry(180, 348, 185, 41);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);             // stretched, aspect ratio not kept
    Image1->setGeometry(Panel1->contentsRect()); // inside the one-pixel bevel
    Panel1->hide();
    Panel1->raise();
}

void TForm1::arrangeTabOrder() {
    QWidget* const order[] = {
        Edit1,   Edit2,   Edit3,        Edit4,        RadioButton1, RadioButton2, Button1, Edit5,
        Button2, Memo1,   Memo2,        Button3,      RadioButton3, RadioButton4, Button4, Button5,
        Button6, Button7, RadioButton5, RadioButton6, Edit6,        Edit7};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void TForm1::bindEvents() {
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);

    // A type's handler runs only when its button turns selected; clicking the
    // selected one does nothing.
    const std::pair<QRadioButton*, void (TForm1::*)()> types[] = {
        {RadioButton1, &TForm1::RadioButton1Click}, {RadioButton2, &TForm1::RadioButton2Click},
        {RadioButton3, &TForm1::RadioButton3Click}, {RadioButton4, &TForm1::RadioButton4Click},
        {RadioButton5, &TForm1::RadioButton5Click}, {RadioButton6, &TForm1::RadioButton6Click}};
    for (const auto& [radioButton, handler] : types) {
        connect(radioButton, &QRadioButton::toggled, this, [this, handler](bool selected) {
            if (selected) {
                (this->*handler)();
            }
        });
    }

    for (QObject* watched :
         {static_cast<QObject*>(Edit1), static_cast<QObject*>(Edit2), static_cast<QObject*>(Edit3),
          static_cast<QObject*>(Edit4), static_cast<QObject*>(Edit5), static_cast<QObject*>(Edit6),
          static_cast<QObject*>(Edit7), static_cast<QObject*>(Memo1), static_cast<QObject*>(Memo2),
          static_cast<QObject*>(Label6)}) {
        watched->installEventFilter(this);
    }
}

bool TForm1::isRefreshField(const QObject* watched) const {
    return watched == Edit2 || watched == Edit3 || watched == Edit4 || watched == Edit5 ||
           watched == Edit6 || watched == Edit7;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (watched == Edit1) {
            Edit1KeyDown(key);
        } else if (watched == Edit2) {
            Edit2KeyDown(key);
        } else if (watched == Edit3) {
            Edit3KeyDown(key);
        } else if (watched == Edit4) {
            Edit4KeyDown(key);
        } else if (watched == Edit5) {
            Edit5KeyDown(key);
        } else if (watched == Memo1) {
            Memo1KeyDown(key);
        } else if (watched == Memo2) {
            Memo2KeyDown(key);
        }
        break; // the control still handles the key
    }
    case QEvent::KeyRelease:
        // X11 repeats a held key as release/press pairs; only the real release counts.
        if (isRefreshField(watched) && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            Edit5KeyUp();
        }
        break;
    case QEvent::FocusOut: {
        // Leaving for another control of this window, not for another window or a menu.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (isRefreshField(watched) && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason) {
            Edit3Exit();
        }
        break;
    }
    case QEvent::Enter:
    case QEvent::Leave:
        if (watched == Label6) {
            if (exchangeGuard_.inExchange()) {
                exchangeGuard_.putOffHover(); // never start a fetch in the middle of an exchange
            } else if (event->type() == QEvent::Enter) {
                Label6MouseEnter();
            } else {
                Label6MouseLeave();
            }
        }
        break;
    case QEvent::MouseButtonPress:
        if (watched == Label6 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            label6Pressed_ = true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == Label6 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const bool inside =
                Label6->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (std::exchange(label6Pressed_, false) && inside) {
                Label6Click();
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) { // once per run: restoring a minimised window does not count
        shown_ = true;
        FormShow();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (exchangeGuard_.inExchange()) {
        // Never in the middle of an exchange: the close runs once it has ended.
        exchangeGuard_.putOffClose();
        event->ignore();
        return;
    }
    try {
        FormClose();
        event->accept();
    } catch (const std::exception& error) {
        vantrel::ui::showStandardErrorBox(this, error.what());
        event->ignore(); // the window stays open; the next close saves again
    }
}

void TForm1::replayHover() {
    // Only when the pointer's place and the panel disagree: it may have come and gone.
    if (Label6->underMouse() != Panel1->isVisible()) {
        if (Label6->underMouse()) {
            Label6MouseEnter();
        } else {
            Label6MouseLeave();
        }
    }
}

// ---- start-up and close ----

void TForm1::FormShow() {
    messageType_ = vantrel::kTextMessage;
    Panel1->setGeometry(5, 220, 500, 270); // stays hidden until the pointer asks for it
    Image1->setGeometry(Panel1->contentsRect());
    const vantrel::settings::StoredFields stored =
        vantrel::settings::loadStoredFields(setup_.settingsFile);
    setEditText(*Edit1, stored.url);
    setEditText(*Edit2, stored.token);
    setEditText(*Edit3, stored.fromUserName);
    setEditText(*Edit4, stored.toUserName);
    setEditText(*Edit5, stored.msg);
    setEditText(*setup_.browserAddress, stored.llurl);
    refreshPreview();
}

void TForm1::FormClose() {
    inisave();
}

void TForm1::inisave() {
    vantrel::settings::saveStoredFields(setup_.settingsFile.file,
                                        {.url = editText(*Edit1),
                                         .token = editText(*Edit2),
                                         .fromUserName = editText(*Edit3),
                                         .toUserName = editText(*Edit4),
                                         .msg = editText(*Edit5),
                                         .llurl = editText(*setup_.browserAddress)});
}

// ---- preview ----

std::string TForm1::Csxml(int messageType) {
    return vantrel::composePushMessage(messageType,
                                       {.toUserName = editText(*Edit4),
                                        .fromUserName = editText(*Edit3),
                                        .content = editText(*Edit5),
                                        .locationX = editText(*Edit6),
                                        .locationY = editText(*Edit7)},
                                       pushValues_);
}

void TForm1::refreshPreview() {
    setMemoText(*Memo1, Csxml(messageType_));
}

void TForm1::Edit5KeyUp() {
    refreshPreview();
}

void TForm1::Edit3Exit() {
    refreshPreview();
}

// ---- type switch ----

void TForm1::hideLocationFields() {
    Label7->hide();
    Label8->hide();
    Edit6->hide();
    Edit7->hide();
}

void TForm1::setContentCaption(const QString& caption) {
    Label5->setText(caption);
    Label5->adjustSize();
    Edit5->setAccessibleName(accessibleCaption(caption));
}

void TForm1::showContentField(int messageType, const QString& caption) {
    hideLocationFields();
    Edit5->show();
    Edit5->clear();
    setContentCaption(caption);
    messageType_ = messageType;
    refreshPreview();
}

void TForm1::hideContentRow(int messageType, const QString& caption) {
    hideLocationFields();
    Edit5->hide(); // its text stays, and is what the next close saves
    setContentCaption(caption);
    messageType_ = messageType;
    refreshPreview();
}

void TForm1::RadioButton1Click() {
    showContentField(vantrel::kTextMessage, QStringLiteral("输入关键字："));
}

void TForm1::RadioButton2Click() {
    showContentField(vantrel::kMenuClickEvent, QStringLiteral("输入菜单事件："));
}

void TForm1::RadioButton3Click() {
    hideContentRow(vantrel::kSubscribeEvent, QStringLiteral("关注  "));
}

void TForm1::RadioButton4Click() {
    hideContentRow(vantrel::kUnsubscribeEvent, QStringLiteral("取消关注  "));
}

void TForm1::RadioButton5Click() {
    showContentField(vantrel::kImageMessage, QStringLiteral("输入图片地址："));
}

void TForm1::RadioButton6Click() {
    Edit5->hide();
    Edit5->clear();
    setContentCaption(QStringLiteral("输入位置信息："));
    Label7->show();
    Label8->show();
    Edit6->show();
    Edit7->show();
    // Onto the content row, for good: nothing moves them back.
    Label7->move(Label7->x(), Label5->y());
    Label8->move(Label8->x(), Label5->y());
    Edit6->move(Edit6->x(), Edit5->y());
    Edit7->move(Edit7->x(), Edit5->y());
    messageType_ = vantrel::kLocationMessage;
    refreshPreview();
}

// ---- select all ----

void TForm1::Memo1KeyDown(const QKeyEvent& key) {
    if (isSelectAllKey(key)) {
        Memo1->selectAll();
    }
}

void TForm1::Memo2KeyDown(const QKeyEvent& key) {
    if (isSelectAllKey(key)) {
        Memo2->selectAll();
    }
}

void TForm1::Edit3KeyDown(const QKeyEvent& key) {
    if (isSelectAllKey(key)) {
        Edit3->selectAll();
    }
}

void TForm1::Edit1KeyDown(const QKeyEvent& key) {
    if (isSelectAllKey(key)) {
        Edit1->selectAll();
    }
}

void TForm1::Edit2KeyDown(const QKeyEvent& key) {
    if (isSelectAllKey(key)) {
        Edit2->selectAll();
    }
}

void TForm1::Edit4KeyDown(const QKeyEvent& key) {
    if (isSelectAllKey(key)) {
        Edit4->selectAll();
    }
}

void TForm1::Edit5KeyDown(const QKeyEvent& key) {
    if (isSelectAllKey(key)) {
        Edit5->selectAll();
    }
}

// ---- submission and result area ----

void TForm1::Button1Click() {
    // A slot must not throw: whatever escapes the exchange (its worker's failures are
    // rethrown here) gets the standard error box, as in every other handler.
    try {
        Memo2->clear(); // cleared while the exchange waits, as the user watches
        const vantrel::SubmissionResult result =
            vantrel::submitPushMessage(messageType_,
                                       {.serverUrl = editText(*Edit1),
                                        .token = editText(*Edit2),
                                        .content = editText(*Edit5),
                                        .locationX = editText(*Edit6),
                                        .locationY = editText(*Edit7)},
                                       memoText(*Memo1), IdHTTP1);
        setMemoText(*Memo2, result.resultArea);
        switch (result.focus) {
        case vantrel::FocusTarget::Content:
            Edit5->setFocus(Qt::OtherFocusReason);
            break;
        case vantrel::FocusTarget::LocationX:
            Edit6->setFocus(Qt::OtherFocusReason);
            break;
        case vantrel::FocusTarget::Unchanged:
            break;
        }
    } catch (const std::exception& error) {
        vantrel::ui::showStandardErrorBox(this, error.what());
    }
}

void TForm1::m2msg(const std::string& text) {
    std::string area = memoText(*Memo2);
    vantrel::notices::appendNoticeBlock(area, text);
    setMemoText(*Memo2, area);
}

void TForm1::Button2Click() {
    Memo2->clear();
}

void TForm1::Button7Click() {
    Memo2->selectAll(); // the selection stays afterwards
    // Plain text only: the box's own copy would add an HTML rendering.
    QGuiApplication::clipboard()->setText(vantrel::ui::memoPlainText(*Memo2));
}

// ---- website label, banner and side commands ----

void TForm1::Label6Click() {
    setup_.openAddress(setup_.links.homePage);
}

void TForm1::Label6MouseEnter() {
    jiazaijpg();
    Panel1->show(); // whatever the fetch's outcome
}

void TForm1::Label6MouseLeave() {
    Panel1->hide();
}

void TForm1::jiazaijpg() {
    // Every failure is silent and keeps the picture there is.
    if (const auto picture =
            vantrel::fetchBannerPicture(IdHTTP1, setup_.links.banner, Image1->size())) {
        Image1->setPixmap(QPixmap::fromImage(*picture));
    }
}

void TForm1::Button3Click() {
    setup_.openAddress(setup_.links.pluginPage);
}

void TForm1::Button5Click() {
    setup_.openAddress(setup_.links.groupJoin);
}

void TForm1::Button4Click() {
    showAdvancedWindow(*this, setup_.settingsFile, [this] {
        return MainWindowFields{.url = Edit1->text(),
                                .token = Edit2->text(),
                                .follower = Edit3->text(),
                                .account = Edit4->text()};
    });
}

void TForm1::Button6Click() {
    namespace texts = vantrel::side_texts;
    vantrel::ui::showMessageBox({.owner = this,
                                 .icon = QMessageBox::NoIcon,
                                 .caption = fromUtf8(texts::kAboutCaption),
                                 .text = fromUtf8(texts::kAboutText),
                                 .buttons = QMessageBox::Ok});
}
