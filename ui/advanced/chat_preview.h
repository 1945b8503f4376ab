#pragma once
// A passive reply drawn roughly as the follower's chat shows it: text in a bubble, news
// as cards with title, description and picture, the media kinds as labelled cards; and
// around it the rest of the follower's conversation (conversation_pane.h puts it
// together): the follower's own pushes on the right, earlier replies and what the server
// sent through the API on the left, an uploaded picture drawn as the picture.

#include "platform/reply_content.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace vantrel::ui {

// Where a news card's picture stands; pictures arrive after the reply is shown.
struct CardPicture {
    enum class State {
        None,    // the article names no picture
        Waiting, // being fetched
        Blocked, // from another host than the server's, not yet allowed
        Shown,
        Failed,
    };
    State state = State::None;
    QImage image;
    QString note; // the host when blocked, the reason when failed
};

class ChatPreview : public QWidget {
    Q_OBJECT
public:
    explicit ChatPreview(QWidget* parent = nullptr);

    // `pictures` holds one entry for each article of a news reply.
    void showReply(const platform::ReplyContent& content, const std::vector<CardPicture>& pictures);
    // The picture of article `index` of the news shown, as it changes.
    void setPicture(std::size_t index, const CardPicture& picture);
    void clear();
    // A line in place of a reply, when there is none to draw.
    void showNote(const QString& text);

    // The conversation, line by line after clear(). The reply of the exchange the window
    // shows is `shown` (its news pictures follow through setPicture); any other is drawn
    // without its pictures, and one the follower never saw not at all.
    void addFollowerLine(const QString& text);
    void addTimeNote(const QString& text);
    void addReply(const platform::ReplyContent& content, const std::vector<CardPicture>& pictures,
                  bool shown);
    // A message the server sent through the API: a bubble, a picture, or a labelled card.
    void addActiveText(const QString& text);
    void addActiveCard(const QString& kind, const QString& title, const QString& description);
    void addPicture(const QImage& image, const QString& mediaId);
    // The picture an image reply's MediaId names, when the local API holds its upload.
    void setMediaPictures(std::function<QImage(const std::string& mediaId)> pictures);

signals:
    // 加载图片: the person allows the blocked pictures' hosts.
    void loadPicturesRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addNote(const QString& text);
    // The shown reply's bubble is chatBubble; the conversation's others have names of
    // their own, the follower's on the right.
    void addBubble(const QString& text, const char* name, bool follower);
    void addCard(const QString& kind, const QString& title, const QString& description,
                 const char* name = "chatCard");
    void fitBubbles();
    void fitBubble(QTextEdit& bubble);

    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* items_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    std::vector<QTextEdit*> bubbles_;    // each fitted to the chat's width
    std::vector<QLabel*> pictureLabels_; // one for each card of the news shown
    std::function<QImage(const std::string&)> mediaPictures_;
};

} // namespace vantrel::ui
