// The platform's side of one exchange in the encrypted modes: composing a push,
// encrypting and signing it, and opening the server's encrypted reply. Real clock and
// random source, as vantrel-send --platform uses them.

#include "platform/encrypted_reply.h"
#include "platform/outgoing_push.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vantrel::platform;

constexpr char kToken[] = "pamtest";
constexpr char kAppId[] = "wxb11529c136998cb6";

PushEncryption encryption(EncryptionMode mode) {
    return {mode, parseEncodingAesKey("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG").key.value(),
            kAppId};
}

PushDraft textDraft() {
    PushDraft draft(*findPushType("text"));
    (void)draft.set("to", "gh_0123456789ab");
    (void)draft.set("from", "oUpF8uMuAJO_M2pxb1Q9zNjWeS6o");
    (void)draft.set("content", "你好, http://127.0.0.1/images/a.jpg");
    return draft;
}

void BM_PreparePush(benchmark::State& state) {
    const auto mode = static_cast<EncryptionMode>(state.range(0));
    const auto draft = textDraft();
    const auto settings = encryption(mode);
    ValueSource values;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            preparePush(draft, "http://127.0.0.1:8080/wx", kToken, settings, values));
    }
}
BENCHMARK(BM_PreparePush)
    ->ArgName("mode")
    ->Arg(static_cast<int>(EncryptionMode::Plain))
    ->Arg(static_cast<int>(EncryptionMode::Compat))
    ->Arg(static_cast<int>(EncryptionMode::Safe));

void BM_OpenReply(benchmark::State& state) {
    const auto key = encryption(EncryptionMode::Safe).key;
    const std::string reply =
        "<xml><ToUserName><![CDATA[oUpF8uMuAJO_M2pxb1Q9zNjWeS6o]]></ToUserName>\n"
        "<FromUserName><![CDATA[gh_0123456789ab]]></FromUserName>\n"
        "<CreateTime>1714036504</CreateTime>\n<MsgType><![CDATA[text]]></MsgType>\n"
        "<Content><![CDATA[收到: 你好]]></Content>\n</xml>";
    const auto sealed =
        sealReply(reply, kToken, key, kAppId, "1714036504", "1514711492", "aaaabbbbccccdddd");
    for (auto _ : state) {
        benchmark::DoNotOptimize(openEncryptedReply(sealed, kToken, key, kAppId));
    }
}
BENCHMARK(BM_OpenReply);

// The whole of one exchange's platform work, per message.
void BM_SafeModeExchange(benchmark::State& state) {
    const auto draft = textDraft();
    const auto settings = encryption(EncryptionMode::Safe);
    ValueSource values;
    const auto sealed =
        sealReply("<xml><Content><![CDATA[ok]]></Content></xml>", kToken, settings.key, kAppId,
                  "1714036504", "1514711492", "aaaabbbbccccdddd");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            preparePush(draft, "http://127.0.0.1:8080/wx", kToken, settings, values));
        benchmark::DoNotOptimize(openEncryptedReply(sealed, kToken, settings.key, kAppId));
    }
}
BENCHMARK(BM_SafeModeExchange);

} // namespace

BENCHMARK_MAIN();
