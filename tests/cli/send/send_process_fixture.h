#pragma once
// vantrel-send run as a process against loopback servers, the way scripts and CI run it.
// The binary is copied into a fresh folder so no developer's config.ini is ever read.

#include "loopback_server.h"
#include "platform/message_crypt.h"
#include "platform/signature.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <string>

namespace vantrel::cli::test {

using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;

struct SendRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The tests' account in the encrypted modes: the platform's published example.
inline const std::string kAesKey = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG";
inline const std::string kAppId = "wxb11529c136998cb6";

inline platform::MessageKey messageKey() {
    return *platform::parseEncodingAesKey(kAesKey).key;
}

// The text of the first element of that name in `xml`, or nothing.
inline std::string elementText(const std::string& xml, const QString& name) {
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == name) {
            return reader.readElementText().toStdString();
        }
    }
    return {};
}

inline std::string httpReply(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

inline std::string bodyOf(const std::string& request) {
    const auto end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

inline std::string requestLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

inline QUrlQuery queryOf(const std::string& request) {
    const auto line = requestLine(request);
    const auto target = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
    return QUrlQuery(QUrl(QString::fromStdString("http://x" + target)).query());
}

inline std::string item(const QUrlQuery& query, const char* key) {
    return query.queryItemValue(key, QUrl::FullyDecoded).toStdString();
}

// A production-style server: answers only requests that carry a valid signature for
// its token, and answers the verification GET with echostr.
class VerifyingServer {
public:
    explicit VerifyingServer(std::string token, std::string messageReply = "success")
        : server_([this, token = std::move(token),
                   messageReply = std::move(messageReply)](LoopbackConnection& c) {
              const auto request = c.readRequest();
              const auto query = queryOf(request);
              const bool valid = !item(query, "signature").empty() &&
                                 item(query, "signature") ==
                                     platform::platformSignature(token, item(query, "timestamp"),
                                                                 item(query, "nonce"));
              if (!valid) {
                  c.send(httpReply("401 Unauthorized", "Invalid signature"));
              } else if (request.starts_with("GET ")) {
                  c.send(httpReply("200 OK", item(query, "echostr")));
              } else {
                  c.send(httpReply("200 OK", messageReply));
              }
          }) {}
    LoopbackServer& operator*() { return server_; }
    LoopbackServer* operator->() { return &server_; }

private:
    LoopbackServer server_;
};

class SendProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "vantrel_send_process_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            static QCoreApplication app(argc, argv);
        }
    }

    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        binary_ = folder_.filePath("vantrel-send");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_SEND_PATH), binary_));
        QFile(binary_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A file in the run's folder (a scenario, a secret); its path.
    std::string write(const std::string& name, const std::string& text) {
        const auto path = folder_.filePath(QString::fromStdString(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qsizetype>(text.size()));
        return path.toStdString();
    }

    void writeConfig(const std::string& text) {
        QFile file(folder_.filePath("config.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    // The locale comes from `localeSettings` alone ("LANG=...", "LC_ALL=..."), whatever the
    // developer's own is: English messages unless a test asks for another language.
    SendRun run(const QStringList& arguments,
                const QStringList& localeSettings = {"LC_ALL=C.UTF-8"}) {
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        for (const auto* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            environment.remove(name);
        }
        for (const auto& setting : localeSettings) {
            environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
        }
        process.setProcessEnvironment(environment);
        process.start(binary_, arguments);
        SendRun result;
        if (!process.waitForFinished(60'000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "vantrel-send did not finish";
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput().toStdString();
        result.err = process.readAllStandardError().toStdString();
        return result;
    }

    static QStringList message(const LoopbackServer& server, QStringList more = {}) {
        QStringList args{"--url",   QString::fromStdString(server.url("/wx")),
                         "--token", "tok",
                         "--from",  "oFollower",
                         "--to",    "gh_account"};
        return args + more;
    }

    QTemporaryDir folder_;
    QString binary_;
};

} // namespace vantrel::cli::test
