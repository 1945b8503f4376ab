// One reply through the reply check, as vantrel-send --check runs it: the body comes from a
// file, the time is the check's own. bench/reply_check runs it under GNU time for the peak
// resident memory, once with --read-only for the cost of holding the body alone.
//
//   bench_reply_check <body-file> [--content-encoding <value>] [--read-only]

#include "platform/reply_check.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_reply_check <body-file> [--content-encoding <value>] "
                             "[--read-only]\n");
        return 2;
    }
    std::string contentEncoding;
    bool readOnly = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--read-only") {
            readOnly = true;
        } else if (arg == "--content-encoding" && i + 1 < argc) {
            contentEncoding = argv[++i];
        } else {
            std::fprintf(stderr, "bench_reply_check: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // Read at its exact size, so the run that only reads holds the body once and no more.
    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    if (!file) {
        std::fprintf(stderr, "bench_reply_check: cannot read %s\n", argv[1]);
        return 2;
    }
    std::string body(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(body.data(), static_cast<std::streamsize>(body.size()));
    if (readOnly) {
        std::printf("body %zu bytes, not checked\n", body.size());
        return 0;
    }

    vantrel::platform::ReplyExpectation expected;
    expected.followerOpenId = "oFollower";
    expected.accountId = "gh_account";
    expected.nowSeconds = 1714036504;
    if (!contentEncoding.empty()) {
        expected.contentEncoding = contentEncoding;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto check = vantrel::platform::checkPassiveReply(body, expected);
    const auto elapsed = std::chrono::steady_clock::now() - started;

    std::printf("body %zu bytes, check %.1f ms, %zu finding(s)\n", body.size(),
                std::chrono::duration<double, std::milli>(elapsed).count(), check.findings.size());
    if (!check.findings.empty()) {
        std::printf("first: %.200s\n", check.findings.front().text.c_str());
    }
    return 0;
}
