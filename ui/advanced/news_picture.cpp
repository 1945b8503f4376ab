#include "ui/advanced/news_picture.h"

#include "ui/banner/banner_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QUrl>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <future>
#include <memory>
#include <thread>

namespace vantrel::ui {

namespace {

bool isJpeg(std::string_view body) {
    return body.size() >= 3 && static_cast<unsigned char>(body[0]) == 0xFF &&
           static_cast<unsigned char>(body[1]) == 0xD8 &&
           static_cast<unsigned char>(body[2]) == 0xFF;
}

// Whether the system's resolver finds `host` within the limit. The lookup itself cannot
// be stopped: it finishes on its own thread, and a late answer is dropped.
bool foundInTime(const std::string& host, std::chrono::milliseconds limit) {
    boost::system::error_code literal;
    boost::asio::ip::make_address(host, literal);
    if (!literal) {
        return true;
    }
    auto answer = std::make_shared<std::promise<bool>>();
    auto found = answer->get_future();
    std::thread([answer, host] {
        boost::asio::io_context io;
        boost::asio::ip::tcp::resolver resolver(io);
        boost::system::error_code ec;
        const auto entries = resolver.resolve(host, "0", ec);
        answer->set_value(!ec && !entries.empty());
    }).detach();
    return found.wait_for(limit) == std::future_status::ready && found.get();
}

PictureResult fetch(const std::string& address, const net::TlsSettings& tls) {
    const QUrl url(QString::fromStdString(address));
    const std::string host = url.host().toStdString();
    if (!url.isValid() || host.empty()) {
        return {std::nullopt, QStringLiteral("图片地址无效")};
    }
    if (!foundInTime(host, kPictureLookupLimit)) {
        return {std::nullopt, QStringLiteral("%1 秒内未能解析主机名 %2")
                                  .arg(kPictureLookupLimit.count() / 1000)
                                  .arg(url.host())};
    }
    net::HttpClient client;
    client.request().style = net::RequestStyle::Platform;
    client.tls() = tls;
    client.tls().enabled = true;
    const net::HttpOutcome outcome = client.get(address, kBannerLimits);
    if (outcome.error == net::TransportError::Timeout) {
        return {std::nullopt, QStringLiteral("图片服务器没有在时限内回复")};
    }
    if (!outcome.isReply()) {
        return {std::nullopt, outcome.kind == net::OutcomeKind::ProtocolFailure
                                  ? QStringLiteral("图片服务器回复 %1")
                                        .arg(QString::fromStdString(outcome.statusLine))
                                  : QStringLiteral("无法连接图片服务器")};
    }
    auto image = decodeNewsPicture(outcome.body);
    if (!image) {
        return {std::nullopt, QStringLiteral("不是能显示的图片（JPEG、PNG、GIF、WebP）")};
    }
    return {std::move(image), {}};
}

} // namespace

std::optional<QImage> decodeNewsPicture(std::string_view body, QSize panel) {
    if (body.empty() || body.size() > kBannerMaxBodyBytes || panel.isEmpty()) {
        return std::nullopt;
    }
    if (isJpeg(body)) {
        return decodeBannerPicture(body, panel); // the banner's hardened decoder
    }
    QByteArray bytes = QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "gif" && format != "webp") {
        return std::nullopt; // only what a news picture is served as
    }
    // Checked from the header, before any pixel is allocated.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kBannerMaxSide || size.height() > kBannerMaxSide) {
        return std::nullopt;
    }
    if (size.width() > panel.width() || size.height() > panel.height()) {
        reader.setScaledSize(size.scaled(panel, Qt::KeepAspectRatio).expandedTo({1, 1}));
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        return std::nullopt;
    }
    return picture;
}

void fetchNewsPicture(const std::string& address, const net::TlsSettings& tls, QObject* receiver,
                      std::function<void(PictureResult)> done) {
    // Detached: a closed window or a new reply must not wait for a slow picture.
    std::thread([address, tls, target = QPointer<QObject>(receiver), done = std::move(done)] {
        PictureResult result = fetch(address, tls);
        // Handed over through the application object, which outlives the window; whether
        // the window is still there is asked on its own thread.
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [target, done, result = std::move(result)] {
                if (!target.isNull()) {
                    done(result);
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

} // namespace vantrel::ui
