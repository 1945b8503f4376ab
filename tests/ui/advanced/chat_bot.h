#pragma once
// A loopback server built the way a chat bot is: it answers each push "success" at once,
// then calls the local platform API from its own thread, as an SDK does: a token, a
// customer-service answer, the menu, an upload and a custom image with it (or, asked
// "qr", a QR code). Its answer to a menu tap is an image reply with the uploaded picture.

#include "loopback_server.h"

#include "net/http_client.h"
#include "platform/reply_elements.h"

#include <QBuffer>
#include <QImage>

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::testing {

inline constexpr int kChatWait = 20'000; // ms: generous, the machine is shared
inline constexpr const char* kAppId = "wx0123456789abcdef";
inline constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

inline std::string pngBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

inline std::string redPicture() {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    return pngBytes(picture);
}

inline std::string between(const std::string& text, const std::string& from,
                           const std::string& to) {
    const auto start = text.find(from);
    if (start == std::string::npos) {
        return {};
    }
    const auto end = text.find(to, start + from.size());
    return text.substr(start + from.size(), end - start - from.size());
}

// The chat bot: "success" to every push, then its real work through the API. Its answer to
// a menu tap is an image reply with the picture it uploaded.
class ChatBot {
public:
    explicit ChatBot(std::string picture = redPicture()) : picture_(std::move(picture)) {}

    void setApi(const std::string& base) {
        std::lock_guard lock(mutex_);
        base_ = base;
    }
    std::vector<std::string> eventKeys() const {
        std::lock_guard lock(mutex_);
        return eventKeys_;
    }

private:
    void answer(LoopbackConnection& connection) {
        const std::string request = connection.readRequest();
        const auto elements =
            platform::readReplyElements(request.substr(request.find("\r\n\r\n") + 4));
        const auto text = [&](const char* path) {
            const auto* element = elements.first(path);
            return element ? element->text : std::string{};
        };
        if (text("MsgType") == "event") {
            std::string media;
            {
                std::lock_guard lock(mutex_);
                eventKeys_.push_back(text("Event") + " " + text("EventKey"));
                media = mediaId_;
            }
            if (text("Event") != "CLICK") {
                reply(connection, "success");
                return;
            }
            reply(connection, "<xml><ToUserName><![CDATA[" + text("FromUserName") +
                                  "]]></ToUserName><FromUserName><![CDATA[" + text("ToUserName") +
                                  "]]></FromUserName><CreateTime>" +
                                  std::to_string(std::time(nullptr)) +
                                  "</CreateTime><MsgType><![CDATA[image]]></MsgType><Image>"
                                  "<MediaId><![CDATA[" +
                                  media + "]]></MediaId></Image></xml>");
            return;
        }
        reply(connection, "success");
        if (text("MsgType") == "text") {
            callApi(text("FromUserName"), text("Content"));
        }
    }

    static void reply(LoopbackConnection& connection, const std::string& body) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
        connection.close();
    }

    // As an SDK does it, after the push was answered.
    void callApi(const std::string& follower, const std::string& question) {
        std::string base;
        {
            std::lock_guard lock(mutex_);
            base = base_;
        }
        net::HttpClient client;
        client.request().style = net::RequestStyle::Platform;
        client.request().headers = {};
        const auto token = between(client
                                       .get(base +
                                            "/cgi-bin/token?grant_type=client_credential"
                                            "&appid=" +
                                            kAppId + "&secret=" + kSecret)
                                       .body,
                                   "\"access_token\":\"", "\"");
        const auto post = [&](const std::string& path, const std::string& body,
                              const std::string& type = "application/json") {
            client.request().headers = {{"Content-Type", type}};
            const char* join = path.find('?') == std::string::npos ? "?" : "&";
            return client.post(base + path + join + "access_token=" + token, body).body;
        };
        if (question == "qr") {
            post("/cgi-bin/qrcode/create",
                 R"({"action_name":"QR_SCENE","action_info":{"scene":{"scene_id":42}}})");
            return;
        }
        post("/cgi-bin/message/custom/send",
             R"({"touser":")" + follower + R"(","msgtype":"text","text":{"content":"answer to )" +
                 question + R"("}})");
        post("/cgi-bin/menu/create",
             R"({"button":[{"type":"click","name":"今日推荐","key":"V1001_TODAY"},
                           {"type":"view","name":"官网","url":"http://127.0.0.1/"}]})");
        const std::string boundary = "----vantrelTestBoundary";
        const auto uploaded =
            post("/cgi-bin/media/upload?type=image",
                 "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"media\"; filename=\"red.png\"\r\n"
                     "Content-Type: image/png\r\n\r\n" +
                     picture_ + "\r\n--" + boundary + "--\r\n",
                 "multipart/form-data; boundary=" + boundary);
        const auto media = between(uploaded, "\"media_id\":\"", "\"");
        {
            std::lock_guard lock(mutex_);
            mediaId_ = media;
        }
        post("/cgi-bin/message/custom/send", R"({"touser":")" + follower +
                                                 R"(","msgtype":"image","image":{"media_id":")" +
                                                 media + R"("}})");
    }

    const std::string picture_;
    mutable std::mutex mutex_;
    std::string base_;
    std::string mediaId_;
    std::vector<std::string> eventKeys_;

public:
    // Last: its thread calls into the members above.
    LoopbackServer server{[this](LoopbackConnection& connection) { answer(connection); }};
};

} // namespace vantrel::testing
