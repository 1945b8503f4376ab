#pragma once
// 预览: the follower's chat as the phone shows it. Which follower (one chat each), the
// conversation drawn by the ChatPreview, the QR codes the server made to "scan", and the
// account's menu at the bottom, whose buttons send their pushes through the window. What
// goes where is conversation.h's; this draws it.

#include "platform/api/api_state.h"
#include "platform/api/menu_tap.h"
#include "ui/advanced/advanced_exchange.h"
#include "ui/advanced/chat_preview.h"
#include "ui/advanced/conversation.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QPushButton;

namespace vantrel::ui {

class ConversationPane : public QWidget {
    Q_OBJECT
public:
    explicit ConversationPane(QWidget* parent = nullptr);

    QComboBox* followerBox = nullptr; // 粉丝: whose chat
    QComboBox* qrCodeBox = nullptr;   // the server's QR codes
    QPushButton* scanButton = nullptr;
    ChatPreview* preview = nullptr;
    QWidget* menuBar = nullptr; // the account's menu; its buttons are named chatMenuButton

    // A push the window delivered, with its reply; one the follower never made (a URL
    // check, a cancelled exchange) is not given.
    void addExchange(std::uint64_t exchange, const ExchangeRecord& record);
    void addCall(const platform::api::CallRecord& call);
    // A QR code the follower scanned at `atMs` (Unix ms), its push on its way.
    void noteScan(const std::string& openid, std::int64_t atMs);
    // The menu as menu/create set it (empty: none).
    void setMenu(const std::string& json);
    // Where uploaded media come from (the running API); empty when it stopped.
    void setMediaSource(std::function<std::optional<std::string>(const std::string&)> bytes);
    void clear();

    // The chat of `openid` with the reply of `exchange` as the one shown.
    void showExchange(std::uint64_t exchange, const std::string& openid,
                      const std::vector<CardPicture>& pictures);
    void setPicture(std::size_t index, const CardPicture& picture);
    // Nothing of a reply shown: the current follower's chat alone.
    void redraw();
    std::string follower() const;

signals:
    // A tap on a menu button the platform reports; the follower whose chat is shown.
    void menuTapped(const vantrel::platform::api::MenuTap& tap, const QString& openid);
    void scanRequested(const QString& ticket, const QString& openid);

private:
    void noteFollowers();
    void drawMenu();
    QImage picture(const std::string& mediaId);

    Conversation conversation_;
    std::vector<platform::api::MenuButton> menu_;
    QHBoxLayout* menuButtons_ = nullptr;
    std::function<std::optional<std::string>(const std::string&)> mediaBytes_;
    static constexpr std::size_t kPictureCacheLength = 64;
    std::map<std::string, QImage> pictures_; // decoded uploads by media id
    std::uint64_t shownExchange_ = 0;
    std::vector<CardPicture> shownPictures_;
};

} // namespace vantrel::ui
