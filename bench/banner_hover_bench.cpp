// The main window's banner on hover, with a large picture served from 127.0.0.1: how long
// the hover holds the window's thread and how much memory the process keeps afterwards.
//
//   bench_banner_hover --make <file> [width height]   writes a test JPEG (default 8000 x 8000)
//   bench_banner_hover <file>                          serves it and hovers once
//
// Linux: memory is read from /proc/self/status (VmRSS now, VmHWM the peak).

#include "loopback_server.h"
#include "test_jpegs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTemporaryDir>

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
    QTemporaryDir folder;
    TForm1Links links = productionLinks();
    links.banner = server.url("/banner.jpg");
    Form2 = new TForm2;
    Form1 = new TForm1(TForm1Setup{
        .settingsFile = std::filesystem::path(folder.path().toStdString()) / "config.ini",
        .links = links,
        .browserAddress = Form2->Edit1,
        .openAddress = [](const std::string&) {},
        .pushClock = {},
        .pushSeeds = {}});
    Form1->show();
    QApplication::processEvents();

    const long before = statusKilobytes("VmRSS:");
    const auto began = std::chrono::steady_clock::now();
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(Form1->Label6, &enter); // fetches, decodes and shows
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    QApplication::processEvents();
    const long after = statusKilobytes("VmRSS:");

    std::printf("banner %zu bytes, shown %d x %d: hover held the window %lld ms; RSS %ld -> %ld "
                "kB (%+ld kB kept), peak %ld kB\n",
                jpeg.size(), Form1->Image1->pixmap().width(), Form1->Image1->pixmap().height(),
                static_cast<long long>(held.count()), before, after, after - before,
                statusKilobytes("VmHWM:"));
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
    return 0;
}
