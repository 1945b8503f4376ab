// Writes the HTTP reply target's seeds from the reply tests' own samples, each in the
// target's input form: piece size, body cap, then the bytes.

#include "reply_samples.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_replies <folder>\n");
        return 2;
    }
    // The piece sizes the tests read the samples in, one per sample in turn.
    constexpr std::array<char, 4> kPieces{0, 1, 2, 7};
    const auto& samples = vantrel::testing::replySamples();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/sample-" + std::to_string(i);
        std::ofstream seed(path, std::ios::binary);
        seed.put(kPieces[i % kPieces.size()]);
        seed.put(static_cast<char>(vantrel::testing::kSampleBodyCap));
        seed << samples[i];
        if (!seed) {
            std::fprintf(stderr, "fuzz_seed_replies: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
