// Composing one push message per message type, with the real local clock and seed
// counter the window uses, so the figure includes reading them for every value.

#include "message/composer.h"
#include "message/message_type.h"

#include <benchmark/benchmark.h>

namespace {

vantrel::ComposerFields typicalFields() {
    vantrel::ComposerFields fields;
    fields.toUserName = "gh_0123456789ab";
    fields.fromUserName = "oUpF8uMuAJO_M2pxb1Q9zNjWeS6o";
    fields.content = "\xE4\xBD\xA0\xE5\xA5\xBD, http://127.0.0.1/images/a.jpg";
    fields.locationX = "23.134521";
    fields.locationY = "113.358803";
    return fields;
}

void BM_Compose(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const auto fields = typicalFields();
    vantrel::PushValueGenerator values;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrel::composePushMessage(type, fields, values));
    }
}
BENCHMARK(BM_Compose)
    ->ArgName("type")
    ->Arg(vantrel::kTextMessage)
    ->Arg(vantrel::kMenuClickEvent)
    ->Arg(vantrel::kSubscribeEvent)
    ->Arg(vantrel::kUnsubscribeEvent)
    ->Arg(vantrel::kImageMessage)
    ->Arg(vantrel::kLocationMessage);

} // namespace

BENCHMARK_MAIN();
