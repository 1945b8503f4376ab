// The load run's page: second-by-second series that keep their memory however long the
// run, a page that names nothing secret and escapes what came from outside, and that a
// real browser draws without a complaint.

#include "cli/common/command_line.h"
#include "cli/load/load_report.h"
#include "cli/load/load_run.h"
#include "cli/load/load_timeline.h"

#include "loopback_server.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

TEST(LoadTimeline, ALongRunFoldsIntoTheSameSlotsAndKeepsEveryPush) {
    LoadTimeline timeline;
    // Ten hours, a push each second: 100 µs for the first half, 10 ms for the second.
    constexpr std::int64_t kSeconds = 36'000;
    for (std::int64_t second = 0; second < kSeconds; ++second) {
        const bool late = second >= kSeconds / 2;
        timeline.add(microseconds(second * 1'000'000 + 500'000),
                     late ? LoadOutcome::ServerError : LoadOutcome::Reply, false,
                     late ? 10ms : microseconds(100), true);
    }
    ASSERT_LE(timeline.used(), LoadTimeline::kSlots);
    EXPECT_EQ(timeline.slotLength().count() * static_cast<std::int64_t>(LoadTimeline::kSlots) >=
                  kSeconds,
              true);
    EXPECT_LT(timeline.slotLength().count() * static_cast<std::int64_t>(LoadTimeline::kSlots) / 2,
              kSeconds);
    std::uint64_t replies = 0;
    std::uint64_t errors = 0;
    for (std::size_t i = 0; i < timeline.used(); ++i) {
        const auto& slot = timeline.slot(i);
        replies += slot.outcomes[static_cast<std::size_t>(LoadOutcome::Reply)];
        errors += slot.outcomes[static_cast<std::size_t>(LoadOutcome::ServerError)];
        EXPECT_EQ(slot.latencies.count(), slot.total());
    }
    EXPECT_EQ(replies, kSeconds / 2);
    EXPECT_EQ(errors, kSeconds / 2);
    // Within a sixteenth, and never below the latency itself.
    const auto first = timeline.slot(0).latencies.percentile(0.5);
    const auto last = timeline.slot(timeline.used() - 1).latencies.percentile(0.99);
    EXPECT_GE(first, 100us);
    EXPECT_LE(first, 107us);
    EXPECT_GE(last, 10ms);
    EXPECT_LE(last, microseconds(10'000 + 10'000 / 16));
}

// Runs chromium on `page`: the screenshot, and its console lines.
struct Rendered {
    QImage image;
    QString console;
};
Rendered renderInChromium(const QString& browser, const QString& page) {
    QTemporaryDir profile;
    Rendered rendered;
    if (!profile.isValid()) {
        return rendered;
    }
    const QString png = QDir(profile.path()).filePath("shot.png");
    QProcess chromium;
    chromium.start(browser, {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                             "--disable-background-networking", "--disable-component-update",
                             "--disable-sync", "--disable-quic", "--hide-scrollbars",
                             "--user-data-dir=" + QDir(profile.path()).filePath("profile"),
                             "--enable-logging=stderr", "--v=0", "--window-size=1000,1600",
                             "--screenshot=" + png, QUrl::fromLocalFile(page).toString()});
    if (!chromium.waitForFinished(90'000)) {
        chromium.kill(); // our own child, by its handle
        chromium.waitForFinished(5'000);
        ADD_FAILURE() << "chromium did not finish within 90 s";
        return rendered;
    }
    rendered.console = QString::fromUtf8(chromium.readAllStandardError());
    rendered.image.load(png);
    return rendered;
}

int pixelsOf(const QImage& image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += std::abs(pixel.red() - colour.red()) +
                                 std::abs(pixel.green() - colour.green()) +
                                 std::abs(pixel.blue() - colour.blue()) <
                             24
                         ? 1
                         : 0;
        }
    }
    return count;
}

TEST(LoadReport, ARunsPageIsSelfContainedEscapedSecretFreeAndDrawnByABrowser) {
    testing::LoopbackServer server([](testing::LoopbackConnection& connection) {
        while (!connection.readRequest().empty()) {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nsuccess");
        }
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = QDir(dir.path()).filePath("load.html");
    const QString token = "tokenNeverShown";
    const QString key = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG";
    ParsedCommandLine parsed =
        parseCommandLine({"vantrel-send",  "--load",
                          "--rate",        "100",
                          "--duration",    "3",
                          "--connections", "2",
                          "--url",         QString::fromStdString(server.url("/wx?a=1&b=<i>\"x\"")),
                          "--token",       token,
                          "--aes-key",     key,
                          "--appid",       "wxb11529c136998cb6",
                          "--encrypt",     "safe",
                          "--from",        "oFollower",
                          "--to",          "gh_account",
                          "--report",      page},
                         {});
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.error;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runLoadTest(parsed.plan, Streams{out, err, false}), ExitStatus::Replied) << err.str();

    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(html.contains(token));
    EXPECT_FALSE(html.contains(key));
    EXPECT_TRUE(html.contains("a=1&amp;b=&lt;i&gt;&quot;x&quot;")) << html.toStdString();
    EXPECT_FALSE(html.contains("<i>"));
    for (const char* outside : {"<script", "src=", "href=", "@import", "url("}) {
        EXPECT_FALSE(html.contains(outside)) << outside;
    }
    EXPECT_GE(html.count("<svg"), 4);
    EXPECT_TRUE(html.contains("safe"));

    const QString browser = QStandardPaths::findExecutable("chromium");
    if (browser.isEmpty()) {
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps test installs it)";
    }
    // The console check itself, on a page the policy makes fail.
    const QString failing = QDir(dir.path()).filePath("failing.html");
    QFile bad(failing);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(html.toUtf8().replace("</main>", "<img src=\"http://127.0.0.1:9/none.png\"></main>"));
    bad.close();
    const auto complaint = renderInChromium(browser, failing);
    EXPECT_TRUE(complaint.console.contains("CONSOLE")) << complaint.console.toStdString();

    const auto rendered = renderInChromium(browser, page);
    ASSERT_FALSE(rendered.image.isNull()) << rendered.console.toStdString();
    EXPECT_FALSE(rendered.console.contains("CONSOLE")) << rendered.console.toStdString();
    // Not blank: the throughput line, the p99 line and the deadline's red are all there.
    EXPECT_GT(pixelsOf(rendered.image, QColor("#2f7ed8")), 200);
    EXPECT_GT(pixelsOf(rendered.image, QColor("#8e44ad")), 200);
    EXPECT_GT(pixelsOf(rendered.image, QColor("#c42525")), 50);
}

} // namespace
} // namespace vantrel::cli
