// Calls per second on message/custom/send: vantrel-api with its state in a file on disk,
// beside the same endpoint served by a hand-written Express mock (bench/api/mock). Both
// run closed loop over the same number of keep-alive connections from the load engine;
// the summary gives throughput and p50/p99 of each, and the ratio. Each server first gets
// the same load, unmeasured, for a warm-up: Node compiles its hot paths only after a while,
// and SQLite's file and page cache fill, so neither is measured cold.
//
// vantrel-api runs with its default number of server threads, as `vantrel-api` serves
// a user; a second number of threads can be given to compare.
//
//   bench_api [seconds=10] [connections=16] [server-threads=default]

#include "net/load_engine.h"
#include "platform/api/api_server.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

struct Measure {
    double perSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    std::uint64_t failed = 0;
    std::uint64_t answered = 0;
};

Measure measure(const std::string& base, const std::string& token, std::chrono::seconds duration,
                int connections) {
    net::LoadOptions options;
    options.duration = duration;
    options.connections = connections;
    options.threads = 1; // the other core is the server's
    options.request.style = net::RequestStyle::Platform;
    options.request.headers = {{"Content-Type", "application/json"}, {"Connection", "keep-alive"}};
    const std::string address = base + "/cgi-bin/message/custom/send?access_token=" + token;
    std::mutex mutex;
    std::vector<std::int64_t> latencies;
    std::uint64_t failed = 0;
    const auto totals = net::runLoad(
        address, options,
        [&] {
            // The run's address is the whole target; each request brings its body.
            return [](std::uint64_t index, net::LoadRequest& request) {
                request.query.clear();
                request.body = R"({"touser":"oBench","msgtype":"text","text":{"content":"m)" +
                               std::to_string(index) + "\"}}";
            };
        },
        [&](std::uint64_t, const net::HttpOutcome& outcome, std::chrono::microseconds latency) {
            std::lock_guard lock(mutex);
            if (outcome.isReply() && outcome.body.find("\"errcode\":0") != std::string::npos) {
                latencies.push_back(latency.count());
            } else {
                ++failed;
            }
        });
    Measure result;
    result.failed = failed;
    result.answered = latencies.size();
    if (latencies.empty()) {
        return result;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double share) {
        return static_cast<double>(latencies[static_cast<std::size_t>(
                   share * static_cast<double>(latencies.size() - 1))]) /
               1000.0;
    };
    result.perSecond = static_cast<double>(latencies.size()) /
                       std::chrono::duration<double>(totals.elapsed).count();
    result.p50Ms = at(0.50);
    result.p99Ms = at(0.99);
    return result;
}

constexpr std::chrono::seconds kWarmUp{2};

// The calls counted with the warm-up's, to divide a profile of the whole run by.
void print(const char* name, const Measure& m, const Measure& warmUp) {
    std::printf("%-28s %10.0f calls/s   p50 %7.3f ms   p99 %7.3f ms   failed %llu   (%llu calls, "
                "%llu more warming up)\n",
                name, m.perSecond, m.p50Ms, m.p99Ms, static_cast<unsigned long long>(m.failed),
                static_cast<unsigned long long>(m.answered),
                static_cast<unsigned long long>(warmUp.answered));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const std::chrono::seconds duration(argc > 1 ? std::stoi(argv[1]) : 10);
    const int connections = argc > 2 ? std::stoi(argv[2]) : 16;
    platform::api::ApiServerOptions options;
    if (argc > 3) {
        options.threads = std::stoi(argv[3]);
    }

    QTemporaryDir folder;
    std::string error;
    const auto statePath = folder.filePath("bench-state.db").toStdString();
    auto state = platform::api::ApiState::open(statePath, error);
    if (!state) {
        std::cerr << "bench_api: " << error << '\n';
        return 2;
    }
    platform::api::ApiSettings settings;
    settings.appId = "wxbench";
    settings.secret = "benchsecret";
    settings.customMessagesPerInteraction = 1 << 30; // a load, not a conversation
    platform::api::ApiService service(std::move(state), settings);
    service.notePush("oBench", "text", "");
    platform::api::ApiServer server(service);
    if (auto failed = server.start(options); !failed.empty()) {
        std::cerr << "bench_api: " << failed << '\n';
        return 2;
    }
    net::HttpClient client;
    const auto reply =
        client.get(server.baseUrl() + "/cgi-bin/token?grant_type=client_credential&appid=wxbench"
                                      "&secret=benchsecret");
    const auto at = reply.body.find("\"access_token\":\"");
    const auto token = reply.body.substr(at + 16, 136);
    const auto oursWarm = measure(server.baseUrl(), token, kWarmUp, connections);
    const auto ours = measure(server.baseUrl(), token, duration, connections);
    server.stop();

    QProcess mock;
    mock.setWorkingDirectory(VANTREL_BENCH_MOCK_DIR);
    mock.start("node", {"mock_server.js", "0"});
    if (!mock.waitForStarted(10'000) || !mock.waitForReadyRead(10'000)) {
        std::cerr << "bench_api: the Express mock did not start (npm ci in "
                  << VANTREL_BENCH_MOCK_DIR << "?): " << mock.readAllStandardError().toStdString()
                  << '\n';
        print("vantrel-api (state on disk)", ours, oursWarm);
        return 2;
    }
    const auto mockBase = mock.readLine().trimmed().toStdString();
    const auto theirsWarm = measure(mockBase, "x", kWarmUp, connections);
    const auto theirs = measure(mockBase, "x", duration, connections);
    mock.kill();
    mock.waitForFinished(5000);

    std::printf("%d s after %d s of warm-up, %d connections, closed loop, vantrel-api on %d "
                "threads\n",
                static_cast<int>(duration.count()), static_cast<int>(kWarmUp.count()), connections,
                options.threads);
    print("vantrel-api (state on disk)", ours, oursWarm);
    print("Express mock (in memory)", theirs, theirsWarm);
    if (theirs.perSecond > 0) {
        std::printf("throughput ratio %.2fx, p99 ratio %.2f\n", ours.perSecond / theirs.perSecond,
                    theirs.p99Ms > 0 ? ours.p99Ms / theirs.p99Ms : 0.0);
    }
    return 0;
}
