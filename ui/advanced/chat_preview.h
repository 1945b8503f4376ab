#pragma once
// A passive reply drawn roughly as the follower's chat shows it: text in a bubble, news
// as cards with title, description and picture, the media kinds as labelled cards.

#include "platform/reply_content.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace vantrel::ui {

class ChatPreview : public QWidget {
    Q_OBJECT
public:
    explicit ChatPreview(QWidget* parent = nullptr);

    // `pictures` holds one entry for each article of a news reply.
    void showReply(const platform::ReplyContent& content,
                   const std::vector<std::optional<QImage>>& pictures);
    void clear();

private:
    void addNote(const QString& text);
    void addBubble(const QString& text);
    void addCard(const QString& kind, const QString& title, const QString& description,
                 const std::optional<QImage>* picture);

    QVBoxLayout* items_ = nullptr;
};

} // namespace vantrel::ui
