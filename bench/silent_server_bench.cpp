// The main window waiting on a server that accepts and never answers (127.0.0.1), until
// the client's reply limit ends the exchange: the processor time spent meanwhile, by the
// window's thread and by the whole process, which is the cost of the wait itself.
//
//   bench_silent_server [port]
//
// With a port, the server is another process listening on 127.0.0.1:<port>, so the
// process's figure holds the window alone; without, one runs on a thread of this process.

#include "bench_window.h"
#include "loopback_server.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

// RUSAGE_THREAD (Linux): the calling thread alone.
double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char* argv[]) {
    std::unique_ptr<vantrel::testing::LoopbackServer> server;
    std::string address;
    if (argc > 1) {
        address = "http://127.0.0.1:" + std::string(argv[1]) + "/wx";
    } else {
        server = std::make_unique<vantrel::testing::LoopbackServer>(
            [](vantrel::testing::LoopbackConnection& connection) {
                connection.readRequest();
                connection.stall(std::chrono::seconds(60)); // until the client gives up
            });
        address = server->url("/wx");
    }

    QApplication application(argc, argv);
    BenchWindow bench;
    TForm1& window = bench.window();
    window.Edit1->setText(QString::fromStdString(address));
    window.Edit5->setText(QStringLiteral("kw"));

    const double threadBefore = cpuSeconds(RUSAGE_THREAD);
    const double processBefore = cpuSeconds(RUSAGE_SELF);
    const auto began = std::chrono::steady_clock::now();
    window.Button1Click(); // returns when the reply limit ends the exchange
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double thread = cpuSeconds(RUSAGE_THREAD) - threadBefore;
    const double process = cpuSeconds(RUSAGE_SELF) - processBefore;
    std::printf("silent server (%s): waited %.1f s; processor time (user + system) of the "
                "window's thread %.3f s, of the process %.3f s\n",
                server ? "in this process" : "another process", wall, thread, process);
    return 0;
}
