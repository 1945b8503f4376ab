// The main window as a user meets it: layout, type switch, preview refresh, select-all,
// the result area's commands, start-up from config.ini and the close that saves it.

#include "window_fixture.h"

#include "settings/stored_fields.h"

#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>

#include <fstream>

using vantrel::testing::sys;
using vantrel::testing::WindowFixture;

namespace {

template <typename T> T* control(TForm1& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

bool previewHas(const WindowFixture& f, const char* utf8) {
    return f.preview().find(sys(utf8)) != std::string::npos;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void layoutMatchesTheForm();
    void tabOrderFollowsTheForm();
    void typeSwitch_data();
    void typeSwitch();
    void locationFieldsStayOnTheContentRow();
    void previewShowsTheWholeLocationMessage();
    void reselectingTheSelectedTypeChangesNothing();
    void keyReleaseRecomposesOnlyForTheMessageFields();
    void leavingAFieldRecomposesButSwitchingWindowsDoesNot();
    void selectAll_data();
    void selectAll();
    void recomposingFields_data();
    void recomposingFields();
    void clearAndCopyTheResultArea();
    void noticeBlocksFollowTheResultText();
    void startsEmptyWithoutConfig();
    void startsFromConfig();
    void closingSavesTheSixFields();
    void closingWhenTheSaveFailsKeepsTheWindowOpen_data();
    void closingWhenTheSaveFailsKeepsTheWindowOpen();
    void applicationTitle_data();
    void applicationTitle();
    void standardErrorText_data();
    void standardErrorText();
};

void MainWindowTest::layoutMatchesTheForm() {
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    QCOMPARE(w.size(), QSize(510, 530));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.windowTitle(), QStringLiteral("vantrel微信/QQ公众号调试工具 V1.0"));

    struct Placed {
        const char* name;
        QRect place;
        const char* caption;
    };
    const Placed fixed[] = {
        {"Edit1", {100, 8, 177, 21}, ""},
        {"Edit2", {368, 8, 129, 21}, ""},
        {"Edit3", {100, 40, 177, 21}, ""},
        {"Edit4", {368, 40, 129, 21}, ""},
        {"Edit5", {100, 260, 269, 21}, ""},
        {"Edit6", {132, 276, 70, 21}, ""},
        {"Edit7", {252, 276, 70, 21}, ""},
        {"Memo1", {8, 100, 361, 149}, ""},
        {"Memo2", {8, 292, 489, 197}, ""},
        {"Panel1", {5, 220, 500, 270}, ""},
        {"Button1", {380, 260, 120, 25}, "提交消息"},
        {"Button2", {372, 496, 120, 25}, "清空调试结果"},
        {"Button3", {380, 172, 120, 25}, "API插件开发"},
        {"Button4", {380, 100, 120, 25}, "高级接口调试"},
        {"Button5", {380, 136, 120, 25}, "开发者群交流"},
        {"Button6", {380, 208, 120, 25}, "关于软件版本"},
        {"Button7", {240, 496, 120, 25}, "复制调试结果"},
        {"RadioButton1", {12, 72, 73, 17}, "文本类型"},
        {"RadioButton2", {268, 72, 77, 17}, "菜单事件"},
        {"RadioButton3", {352, 72, 57, 17}, "关注"},
        {"RadioButton4", {416, 72, 77, 17}, "取消关注"},
        {"RadioButton5", {92, 72, 77, 17}, "图片类型"},
        {"RadioButton6", {180, 72, 77, 17}, "位置类型"},
    };
    for (const Placed& p : fixed) {
        QWidget* widget = control<QWidget>(w, p.name);
        QVERIFY2(widget != nullptr, p.name);
        QCOMPARE(widget->geometry(), p.place);
        if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
            QCOMPARE(b->text(), QString::fromUtf8(p.caption));
        }
    }
    // Labels size themselves to their caption from their corner.
    const Placed labels[] = {{"Label1", {12, 12, 0, 0}, "服务器   URL"},
                             {"Label2", {288, 12, 0, 0}, "令牌TOKEN"},
                             {"Label3", {12, 44, 0, 0}, "粉丝OPENID"},
                             {"Label4", {288, 44, 0, 0}, "公众号    ID"},
                             {"Label5", {12, 264, 0, 0}, "输入关键字："},
                             {"Label6", {12, 500, 0, 0}, "官方网址：vantrel.example"},
                             {"Label7", {112, 280, 0, 0}, "X"},
                             {"Label8", {228, 280, 0, 0}, "Y "}};
    for (const Placed& p : labels) {
        auto* label = control<QLabel>(w, p.name);
        QVERIFY2(label != nullptr, p.name);
        QCOMPARE(label->pos(), p.place.topLeft());
        QCOMPARE(label->text(), QString::fromUtf8(p.caption));
        QVERIFY2(label->width() >= label->sizeHint().width(), p.name); // never clipped
    }

    for (const char* hidden : {"Label7", "Label8", "Edit6", "Edit7", "Panel1"}) {
        QVERIFY2(!control<QWidget>(w, hidden)->isVisible(), hidden);
    }
    QVERIFY(w.RadioButton1->isChecked());
    QVERIFY(w.Memo1->isReadOnly());
    QCOMPARE(w.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!w.Memo2->isReadOnly());
    QCOMPARE(w.Memo2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(w.Memo2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.Memo2->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(w.Memo2->palette().color(QPalette::Text), QColor(Qt::white));
    QCOMPARE(w.Edit1->palette().color(QPalette::Text), QColor(Qt::red));
    QCOMPARE(w.Label6->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(w.Label6->cursor().shape(), Qt::PointingHandCursor);

    // Fonts ask for the form's faces; a substitute takes no more room than the face it
    // stands for at 96 dpi (character height, line pitch), and no less than it must.
    struct Sized {
        QWidget* widget;
        const char* family;
        int characterHeight;
        int linePitch;
    };
    const Sized sized[] = {
        {w.Label1, "微软雅黑", 12, 16},     // 9 pt
        {w.Label6, "宋体", 15, 15},         // 11 pt
        {w.Edit1, "MS Sans Serif", 11, 13}, // 8 pt
        {w.Memo1, "MS Sans Serif", 11, 13}, // 9 pt: the bitmap face has no 9 pt, 8 is drawn
        {w.Memo2, "MS Sans Serif", 13, 16}, // 10 pt
    };
    for (const Sized& s : sized) {
        const QFont font = s.widget->font();
        const QString name = s.widget->objectName();
        QCOMPARE(font.family(), QString::fromUtf8(s.family));
        QVERIFY2(font.pixelSize() <= s.characterHeight, qPrintable(name));
        QVERIFY2(QFontMetrics(font).lineSpacing() <= s.linePitch, qPrintable(name));
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 1);
        QVERIFY2(font.pixelSize() == s.characterHeight ||
                     QFontMetrics(larger).lineSpacing() > s.linePitch,
                 qPrintable(name));
    }
    // scripts/install-deps installs WenQuanYi Micro Hei; neither Windows face is here.
    QCOMPARE(QFontInfo(w.Label1->font()).family(), QStringLiteral("WenQuanYi Micro Hei"));
    QCOMPARE(QFontInfo(w.Label6->font()).family(), QStringLiteral("WenQuanYi Micro Hei"));

    // The banner panel lies above every other control: the last child is drawn last.
    QCOMPARE(w.children().last(), static_cast<QObject*>(w.Panel1));
    QCOMPARE(w.Image1->parentWidget(), static_cast<QWidget*>(w.Panel1));
    QCOMPARE(w.Image1->geometry(), QRect(1, 1, 498, 268));
}

void MainWindowTest::tabOrderFollowsTheForm() {
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Edit1)); // first focus

    // Only the selected radio button is a stop; hidden controls are skipped.
    const std::vector<QWidget*> order = {w.Edit1,   w.Edit2,   w.Edit3,   w.Edit4,   w.RadioButton1,
                                         w.Button1, w.Edit5,   w.Button2, w.Memo1,   w.Memo2,
                                         w.Button3, w.Button4, w.Button5, w.Button6, w.Button7};
    for (std::size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i % order.size()]);
    }

    QTest::mouseClick(w.RadioButton6, Qt::LeftButton); // the stop follows the selection
    const std::vector<QWidget*> located = {w.Button7, w.RadioButton6, w.Edit6, w.Edit7, w.Edit1};
    w.Button7->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 1; i < located.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), located[i]);
    }
}

void MainWindowTest::typeSwitch_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("contentShown");
    QTest::addColumn<bool>("contentKept");
    QTest::addColumn<bool>("locationShown");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("msgType");

    QTest::newRow("text") << "RadioButton4"
                          << "RadioButton1"
                          << "输入关键字：" << true << false << false << 1
                          << "<MsgType><![CDATA[text]]></MsgType>";
    QTest::newRow("menu event") << "RadioButton1"
                                << "RadioButton2"
                                << "输入菜单事件：" << true << false << false << 2
                                << "<Event><![CDATA[CLICK]]></Event>";
    QTest::newRow("subscribe") << "RadioButton1"
                               << "RadioButton3"
                               << "关注  " << false << true << false << 3
                               << "<Event><![CDATA[subscribe]]></Event>";
    QTest::newRow("unsubscribe") << "RadioButton1"
                                 << "RadioButton4"
                                 << "取消关注  " << false << true << false << 4
                                 << "<Event><![CDATA[unsubscribe]]></Event>";
    QTest::newRow("image") << "RadioButton1"
                           << "RadioButton5"
                           << "输入图片地址：" << true << false << false << 5
                           << "<MsgType><![CDATA[image]]></MsgType>";
    QTest::newRow("location") << "RadioButton1"
                              << "RadioButton6"
                              << "输入位置信息：" << false << false << true << 6
                              << "<MsgType><![CDATA[location]]></MsgType>";
}

void MainWindowTest::typeSwitch() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, caption);
    QFETCH(bool, contentShown);
    QFETCH(bool, contentKept);
    QFETCH(bool, locationShown);
    QFETCH(int, type);
    QFETCH(QString, msgType);

    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    QTest::mouseClick(control<QRadioButton>(w, from.toLatin1().constData()), Qt::LeftButton);
    w.Edit5->setText(QStringLiteral("关键字 kw"));
    w.Edit6->setText(QStringLiteral("23.1"));
    w.Edit7->setText(QStringLiteral("113.2"));

    auto* target = control<QRadioButton>(w, to.toLatin1().constData());
    QTest::mouseClick(target, Qt::LeftButton);

    QVERIFY(target->isChecked());
    QCOMPARE(w.currentMessageType(), type);
    QCOMPARE(w.Label5->text(), caption);
    QCOMPARE(w.Edit5->isVisible(), contentShown);
    QCOMPARE(w.Edit5->text(), contentKept ? QStringLiteral("关键字 kw") : QString());
    for (QWidget* location : {static_cast<QWidget*>(w.Label7), static_cast<QWidget*>(w.Label8),
                              static_cast<QWidget*>(w.Edit6), static_cast<QWidget*>(w.Edit7)}) {
        QCOMPARE(location->isVisible(), locationShown);
    }
    QCOMPARE(w.Edit6->text(), QStringLiteral("23.1")); // never emptied by a switch
    QVERIFY2(previewHas(f, msgType.toUtf8().constData()), f.preview().c_str());
    if (type == 6) {
        QVERIFY(previewHas(f, "<Location_X>23.1</Location_X>\r\n<Location_Y>113.2</Location_Y>"));
        QCOMPARE(w.Edit6->pos(), QPoint(132, 260));
        QCOMPARE(w.Edit7->pos(), QPoint(252, 260));
        QCOMPARE(w.Label7->pos(), QPoint(112, 264));
        QCOMPARE(w.Label8->pos(), QPoint(228, 264));
    }
}

void MainWindowTest::locationFieldsStayOnTheContentRow() {
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    QTest::mouseClick(w.RadioButton6, Qt::LeftButton);
    w.Edit6->setText(QStringLiteral("1"));
    w.Edit7->setText(QStringLiteral("2"));
    QTest::mouseClick(w.RadioButton1, Qt::LeftButton);
    QVERIFY(!w.Edit6->isVisible());
    QCOMPARE(w.Edit6->pos(), QPoint(132, 260)); // not moved back
    QTest::mouseClick(w.RadioButton6, Qt::LeftButton);
    QCOMPARE(w.Edit6->text(), QStringLiteral("1"));
    QCOMPARE(w.Edit7->text(), QStringLiteral("2"));
    QCOMPARE(w.Edit7->pos(), QPoint(252, 260));
}

void MainWindowTest::previewShowsTheWholeLocationMessage() {
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit3->setText(QStringLiteral("o1"));
    w.Edit4->setText(QStringLiteral("gh_1"));
    QTest::mouseClick(w.RadioButton6, Qt::LeftButton);
    w.Edit6->setText(QStringLiteral("23.134521"));
    w.Edit7->setText(QStringLiteral("113.358803"));
    w.Edit7->setFocus();
    QTest::keyClick(w.Edit7, Qt::Key_End); // the release recomposes with both values
    QVERIFY(f.preview().ends_with("</MsgId>\r\n</xml>"));

    // The preview has no scroll bar: what does not fit is never seen.
    QCOMPARE(w.Memo1->verticalScrollBar()->maximum(), 0);
    QTextCursor end = w.Memo1->textCursor();
    end.movePosition(QTextCursor::End);
    const QRect last = w.Memo1->cursorRect(end);
    QVERIFY2(last.top() >= 0 && last.bottom() < w.Memo1->viewport()->height(),
             qPrintable(QStringLiteral("</xml> at %1..%2 of %3")
                            .arg(last.top())
                            .arg(last.bottom())
                            .arg(w.Memo1->viewport()->height())));
}

void MainWindowTest::reselectingTheSelectedTypeChangesNothing() {
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit5->setText(QStringLiteral("keep"));
    const std::string before = f.preview();

    QTest::mouseClick(w.RadioButton1, Qt::LeftButton);
    w.RadioButton1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.RadioButton1, Qt::Key_Space);

    QCOMPARE(w.Edit5->text(), QStringLiteral("keep"));
    QCOMPARE(f.preview(), before); // not even new generated values
}

void MainWindowTest::keyReleaseRecomposesOnlyForTheMessageFields() {
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;

    // Any key in Edit2, a modifier or an arrow included: new generated values.
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Left}) {
        const std::string before = f.preview();
        QTest::keyClick(w.Edit2, key);
        QVERIFY(f.preview() != before);
    }
    // Typing into the content field shows at once.
    w.Edit5->setFocus();
    QTest::keyClicks(w.Edit5, QStringLiteral("hi"));
    QVERIFY(previewHas(f, "<Content><![CDATA[hi]]></Content>"));

    // Edit1 has no refresh.
    const std::string before = f.preview();
    QTest::keyClicks(w.Edit1, QStringLiteral("http://x"));
    QCOMPARE(f.preview(), before);

    // A key held down repeats as release/press pairs; only the real release counts.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"), true);
    QApplication::sendEvent(w.Edit2, &repeat);
    QCOMPARE(f.preview(), before);
}

void MainWindowTest::leavingAFieldRecomposesButSwitchingWindowsDoesNot() {
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit5->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(w.Edit5->hasFocus());

    // Pasted with the mouse: no key, so nothing yet.
    w.Edit5->setText(QStringLiteral("pasted"));
    QVERIFY(!previewHas(f, "pasted"));

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!previewHas(f, "pasted")); // another window is not another control

    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY(w.Edit5->hasFocus());
    QTest::mouseClick(w.Button2, Qt::LeftButton); // a button takes the focus when pressed
    QVERIFY(previewHas(f, "<Content><![CDATA[pasted]]></Content>"));
}

void MainWindowTest::selectAll_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("selects");

    for (const char* field : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Memo1", "Memo2"}) {
        const QByteArray name(field);
        QTest::newRow(name + " Ctrl+A")
            << field << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow(name + " Ctrl+Shift+A")
            << field << (Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow(name + " Ctrl+Alt+A")
            << field << (Qt::ControlModifier | Qt::AltModifier) << false;
        // AltGr: Windows reports it as Ctrl+Alt (the row above), X11 as the group switch.
        QTest::newRow(name + " AltGr+A")
            << field << Qt::KeyboardModifiers(Qt::GroupSwitchModifier) << false;
        QTest::newRow(name + " A") << field << Qt::KeyboardModifiers(Qt::NoModifier) << false;
    }
}

void MainWindowTest::selectAll() {
    QFETCH(QString, field);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, selects);

    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    QWidget* target = control<QWidget>(w, field.toLatin1().constData());
    auto selection = [&]() -> QString {
        if (auto* edit = qobject_cast<QLineEdit*>(target)) {
            return edit->selectedText();
        }
        return qobject_cast<QPlainTextEdit*>(target)->textCursor().selectedText();
    };
    const QString text = QStringLiteral("one two");
    auto reset = [&] {
        if (auto* edit = qobject_cast<QLineEdit*>(target)) {
            edit->setText(text);
            edit->deselect();
        } else {
            auto* memo = qobject_cast<QPlainTextEdit*>(target);
            memo->setPlainText(text);
            memo->moveCursor(QTextCursor::End);
        }
        target->setFocus();
    };

    // As the user presses it: the window's handler and the box's own keys together.
    reset();
    QTest::keyPress(target, Qt::Key_A, modifiers);
    QCOMPARE(selection(), selects ? text : QString());

    // The window's handler alone: Qt's boxes select all on Ctrl+A by themselves, so only
    // this shows that the window's own handler for the field runs.
    reset();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, modifiers, QStringLiteral("a"));
    QObject* const filter = &w;
    filter->eventFilter(target, &press);
    QCOMPARE(selection(), selects ? text : QString());
}

void MainWindowTest::recomposingFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("type"); // the radio button that shows the field
    for (const char* field : {"Edit2", "Edit3", "Edit4", "Edit5"}) {
        QTest::newRow(field) << field << "RadioButton1";
    }
    for (const char* field : {"Edit6", "Edit7"}) {
        QTest::newRow(field) << field << "RadioButton6";
    }
}

// Each recomposition draws new generated values, so a changed preview shows it ran.
void MainWindowTest::recomposingFields() {
    QFETCH(QString, field);
    QFETCH(QString, type);
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    QTest::mouseClick(control<QRadioButton>(w, type.toLatin1().constData()), Qt::LeftButton);
    auto* edit = control<QLineEdit>(w, field.toLatin1().constData());
    QVERIFY(edit->isVisible());
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());

    std::string before = f.preview();
    QTest::keyRelease(edit, Qt::Key_Right);
    QVERIFY2(f.preview() != before, "no refresh on key release");

    before = f.preview();
    w.Edit1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w.Edit1->hasFocus());
    QVERIFY2(f.preview() != before, "no refresh on leaving");

    // Edit1 has neither.
    before = f.preview();
    QTest::keyRelease(w.Edit1, Qt::Key_Right);
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(f.preview(), before);
}

void MainWindowTest::clearAndCopyTheResultArea() {
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    // Editable: whatever it holds is copied, the user's own typing included.
    vantrel::ui::setMemoText(*w.Memo2, sys("第一行\r\nsecond line"));
    w.Memo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.Memo2, QStringLiteral("!"));
    QApplication::clipboard()->clear();

    QTest::mouseClick(w.Button7, Qt::LeftButton);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    QVERIFY(copied != nullptr);
    QCOMPARE(copied->text(), QStringLiteral("第一行\nsecond line!"));
    QVERIFY(!copied->hasHtml()); // plain text only
    QCOMPARE(w.Memo2->textCursor().selectedText(), QStringLiteral("第一行\u2029second line!"));

    QTest::mouseClick(w.Button2, Qt::LeftButton);
    QVERIFY(w.Memo2->toPlainText().isEmpty());
}

void MainWindowTest::noticeBlocksFollowTheResultText() {
    WindowFixture f;
    TForm1& w = *f.window;
    vantrel::ui::setMemoText(*w.Memo2, "body without a line end");
    w.m2msg(sys("通知"));
    const std::string separator = [] {
        std::string line;
        for (int i = 0; i < 61; ++i) {
            line += " -";
        }
        return line + " ";
    }();
    QCOMPARE(f.result(),
             "body without a line end\r\n \r\n" + separator + "\r\n" + sys("通知") + "\r\n ");
}

void MainWindowTest::startsEmptyWithoutConfig() {
    WindowFixture f;
    f.browser().Edit1->setText(QStringLiteral("http://default.example/"));
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    for (QLineEdit* edit : {w.Edit1, w.Edit2, w.Edit3, w.Edit4, w.Edit5, f.browser().Edit1}) {
        QVERIFY(edit->text().isEmpty());
    }
    QCOMPARE(w.currentMessageType(), 1);
    const std::string preview = f.preview();
    QVERIFY(
        preview.starts_with("<xml>\r\n<ToUserName><![CDATA[]]></ToUserName>\r\n"
                            "<FromUserName><![CDATA[]]></FromUserName>\r\n<CreateTime>07140509"));
    QVERIFY(
        previewHas(f, "<MsgType><![CDATA[text]]></MsgType>\r\n<Content><![CDATA[]]></Content>"));
    QVERIFY(preview.ends_with("</MsgId>\r\n</xml>"));
    QVERIFY(!std::filesystem::exists(f.settingsFile)); // showing writes nothing
}

void MainWindowTest::startsFromConfig() {
    WindowFixture f;
    writeFile(f.settingsFile, sys("[vantrel]\r\nurl=http://127.0.0.1:1/wx\r\nToken=tk\r\n"
                                  "FromUserName=fan\r\nToUserName=gh_1\r\nmsg=你好\r\n"
                                  "llurl=http://browser.example/\r\n"));
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    QCOMPARE(w.Edit1->text(), QStringLiteral("http://127.0.0.1:1/wx"));
    QCOMPARE(w.Edit2->text(), QStringLiteral("tk"));
    QCOMPARE(w.Edit3->text(), QStringLiteral("fan"));
    QCOMPARE(w.Edit4->text(), QStringLiteral("gh_1"));
    QCOMPARE(w.Edit5->text(), QStringLiteral("你好"));
    QCOMPARE(f.browser().Edit1->text(), QStringLiteral("http://browser.example/"));
    QVERIFY(!f.browser().isVisible());
    QVERIFY(previewHas(f, "<ToUserName><![CDATA[gh_1]]></ToUserName>\r\n"
                          "<FromUserName><![CDATA[fan]]></FromUserName>"));
    QVERIFY(previewHas(f, "<Content><![CDATA[你好]]></Content>"));
    QCOMPARE(w.Panel1->geometry(), QRect(5, 220, 500, 270));
    QVERIFY(!w.Panel1->isVisible());

    // Shown once: minimising and restoring loads nothing again.
    w.Edit5->setText(QStringLiteral("typed"));
    w.showMinimized();
    w.showNormal();
    QCOMPARE(w.Edit5->text(), QStringLiteral("typed"));
}

void MainWindowTest::closingSavesTheSixFields() {
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit1->setText(QStringLiteral("http://127.0.0.1:8/wx"));
    w.Edit2->setText(QStringLiteral("token"));
    w.Edit3->setText(QString()); // an empty field still gets its key
    w.Edit4->setText(QStringLiteral("gh_x"));
    w.Edit5->setText(QStringLiteral("关键字"));
    f.browser().Edit1->setText(QStringLiteral("http://b/"));
    // Subscribe hides the content field but keeps its text, and that is what is saved.
    QTest::mouseClick(w.RadioButton3, Qt::LeftButton);

    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    const auto saved = vantrel::settings::loadStoredFields(f.settingsFile);
    QCOMPARE(saved.url, std::string("http://127.0.0.1:8/wx"));
    QCOMPARE(saved.token, std::string("token"));
    QCOMPARE(saved.fromUserName, std::string());
    QCOMPARE(saved.toUserName, std::string("gh_x"));
    QCOMPARE(saved.msg, sys("关键字"));
    QCOMPARE(saved.llurl, std::string("http://b/"));
    QVERIFY(f.boxes.empty());
}

void MainWindowTest::closingWhenTheSaveFailsKeepsTheWindowOpen_data() {
    QTest::addColumn<QString>("unsavableId"); // empty: the config file cannot be written
    // A folder where the file should be: no write can succeed, even for root.
    QTest::newRow("folder in the file's place") << QString();
    // Single-line fields never hold these, but a program can put them there.
    QTest::newRow("LF in a field") << QStringLiteral("gh\n1");
    QTest::newRow("CR in a field") << QStringLiteral("gh\r1");
    QTest::newRow("NUL in a field") << QStringLiteral("gh") + QChar(u'\0') + u'1';
}

void MainWindowTest::closingWhenTheSaveFailsKeepsTheWindowOpen() {
    QFETCH(QString, unsavableId);
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    if (unsavableId.isEmpty()) {
        std::filesystem::create_directory(f.settingsFile);
    } else {
        w.Edit4->setText(unsavableId);
        QCOMPARE(w.Edit4->text(), unsavableId);
    }
    w.Edit5->setText(QStringLiteral("kept"));

    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(w.Edit5->text(), QStringLiteral("kept"));
    QCOMPARE(f.boxes.size(), std::size_t(1));
    const vantrel::ui::MessageBoxSpec& box = f.boxes.front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.owner, static_cast<QWidget*>(&w));
    QCOMPARE(box.caption, QStringLiteral("main_window_test")); // the executable's name
    QCOMPARE(box.text, QStringLiteral("Unable to write to ") +
                           QString::fromStdString(f.settingsFile.string()) + u'.');

    // The next close tries again.
    if (unsavableId.isEmpty()) {
        std::filesystem::remove(f.settingsFile);
    } else {
        w.Edit4->setText(QStringLiteral("gh_1"));
    }
    QVERIFY(w.close());
    QCOMPARE(vantrel::settings::loadStoredFields(f.settingsFile).msg, std::string("kept"));
}

void MainWindowTest::applicationTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/vantrel"
                           << "vantrel";
    QTest::newRow("capital kept") << "/usr/bin/Vantrel"
                                  << "Vantrel";
    QTest::newRow("upper case with extension") << "/x/PROJECT1.EXE"
                                               << "Project1";
    QTest::newRow("cut at the first dot") << "/opt/a.b/My.Tool.bin"
                                          << "My";
    QTest::newRow("first letter kept") << "/x/vANTREL"
                                       << "vantrel";
    QTest::newRow("no folder") << "Tool"
                               << "Tool";
    QTest::newRow("dot first") << "/x/.hidden"
                               << "";
}

void MainWindowTest::applicationTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(vantrel::ui::applicationTitle(path), title);
}

void MainWindowTest::standardErrorText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Unable to write to /x/config.ini"
                            << "Unable to write to /x/config.ini.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("sorts before the dot") << "Stop!"
                                          << "Stop!";
    QTest::newRow("hyphen") << "a -"
                            << "a -";
    QTest::newRow("slash sorts after") << "/tmp/"
                                       << "/tmp/.";
    QTest::newRow("Chinese") << "无法写入"
                             << "无法写入.";
    QTest::newRow("empty") << ""
                           << "";
}

void MainWindowTest::standardErrorText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(vantrel::ui::standardErrorText(message), shown);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
