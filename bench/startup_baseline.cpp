// The start-up benchmark's yardstick: a bare Qt Widgets window with the main window's
// controls, captions, fonts and places, and nothing behind them (no settings, no
// composer, no HTTP client, no second window). bench/startup times both.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <utility>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("vantrel微信/QQ公众号调试工具 V1.0"));
    window.setFixedSize(510, 530);
    window.move(289, 112);
    window.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    const QFont caption(QStringLiteral("微软雅黑"), 9);

    auto label = [&](int x, int y, const char* text, const QFont& font) {
        auto* l = new QLabel(QString::fromUtf8(text), &window);
        l->setFont(font);
        l->move(x, y);
        l->adjustSize();
    };
    auto edit = [&](int x, int y, int w, bool shown) {
        auto* e = new QLineEdit(&window);
        e->setGeometry(x, y, w, 21);
        e->setVisible(shown);
    };
    auto radio = [&](int x, int y, int w, const char* text, const QFont& font) {
        auto* r = new QRadioButton(QString::fromUtf8(text), &window);
        r->setFont(font);
        r->setGeometry(x, y, w, 17);
        return r;
    };
    auto button = [&](int x, int y, const char* text) {
        (new QPushButton(QString::fromUtf8(text), &window))->setGeometry(x, y, 120, 25);
    };

    label(12, 12, "服务器   URL", caption);
    label(288, 12, "令牌TOKEN", caption);
    label(12, 44, "粉丝OPENID", caption);
    label(288, 44, "公众号    ID", caption);
    label(12, 264, "输入关键字：", caption);
    label(12, 500, "官方网址：vantrel.example", QFont(QStringLiteral("宋体"), 11));
    edit(100, 8, 177, true);
    edit(368, 8, 129, true);
    edit(100, 40, 177, true);
    edit(368, 40, 129, true);
    radio(12, 72, 73, "文本类型", caption)->setChecked(true);
    radio(268, 72, 77, "菜单事件", caption);
    button(380, 260, "提交消息");
    edit(100, 260, 269, true);
    button(372, 496, "清空调试结果");
    auto* preview = new QPlainTextEdit(&window);
    preview->setGeometry(8, 100, 361, 149);
    preview->setReadOnly(true);
    auto* result = new QPlainTextEdit(&window);
    result->setGeometry(8, 292, 489, 197);
    button(380, 172, "API插件开发");
    radio(352, 72, 57, "关注", window.font());
    radio(416, 72, 77, "取消关注", window.font());
    button(380, 100, "高级接口调试");
    button(380, 136, "开发者群交流");
    button(380, 208, "关于软件版本");
    button(240, 496, "复制调试结果");
    radio(92, 72, 77, "图片类型", window.font());
    radio(180, 72, 77, "位置类型", window.font());
    edit(132, 276, 70, false);
    edit(252, 276, 70, false);
    for (const auto& [x, text] : {std::pair{112, "X"}, std::pair{228, "Y "}}) {
        auto* hidden = new QLabel(QString::fromUtf8(text), &window);
        hidden->move(x, 280);
        hidden->hide();
    }
    auto* panel = new QLabel(QStringLiteral("vantrel  vantrel.example"), &window);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(180, 348, 185, 41);
    panel->hide();

    window.show();
    return QApplication::exec();
}
