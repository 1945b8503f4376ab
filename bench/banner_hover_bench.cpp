// The main window's banner on hover, with a large picture served from 127.0.0.1: how long
// the hover holds the window's thread and how much memory the process keeps afterwards.
//
//   bench_banner_hover --make <file> [width height]   writes a test JPEG (default 8000 x 8000)
//   bench_banner_hover <file>                          serves it and hovers once
//
// Linux: memory is read from /proc/self/status (VmRSS now, VmHWM the peak).

#include "bench_window.h"
#include "loopback_server.h"
#include "test_jpegs.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

int make(const char* file, int width, int height) {
    const std::string jpeg = vantrel::testing::quadrantJpeg(width, height);
    std::ofstream(file, std::ios::binary) << jpeg;
    std::printf("%s: %d x %d, %zu bytes\n", file, width, height, jpeg.size());
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 3 && std::string(argv[1]) == "--make") {
        return make(argv[2], argc >= 5 ? std::stoi(argv[3]) : 8000,
                    argc >= 5 ? std::stoi(argv[4]) : 8000);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s --make <file> [width height] | %s <file>\n", argv[0],
                     argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                              std::to_string(jpeg.size()) + "\r\nConnection: close\r\n\r\n" + jpeg;
    vantrel::testing::LoopbackServer server = vantrel::testing::LoopbackServer::replying(reply);

    QApplication application(argc, argv);
    TForm1Links links = productionLinks();
    links.banner = server.url("/banner.jpg");
    BenchWindow bench(links);
    TForm1& window = bench.window();

    const long before = statusKilobytes("VmRSS:");
    const auto began = std::chrono::steady_clock::now();
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(window.Label6, &enter); // fetches, decodes and shows
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    QApplication::processEvents();
    const long after = statusKilobytes("VmRSS:");

    std::printf("banner %zu bytes, shown %d x %d: hover held the window %lld ms; RSS %ld -> %ld "
                "kB (%+ld kB kept), peak %ld kB\n",
                jpeg.size(), window.Image1->pixmap().width(), window.Image1->pixmap().height(),
                static_cast<long long>(held.count()), before, after, after - before,
                statusKilobytes("VmHWM:"));
    return 0;
}
