// The six fields saved again and again by a child process that is killed outright at
// random moments: afterwards the file always reads whole. Each key holds either the
// value it had before that child started or one the child saved, never a cut or mixed
// one, and no other byte of the file changes.

#include "kill_loop.h"
#include "settings/profile_format.h"
#include "settings/stored_fields.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace vantrel::settings {
namespace {

using test::ChildEnd;
using test::TempFolder;

#ifdef _WIN32
constexpr int kKills = 100; // each child is a fresh start of the program, slow under Wine
#else
constexpr int kKills = 200;
#endif
constexpr int kMaxSavesPerChild = 100'000; // a child that is never killed still ends
constexpr std::size_t kKeys = kStoredKeys.size();

// The value key `k` gets in save number `generation`: its own name and the number, then
// filler whose length changes from save to save, so a cut or a mix of two saves cannot
// pass for a whole value.
std::string valueFor(std::size_t k, std::int64_t generation) {
    const auto filler =
        static_cast<std::size_t>((generation * 37 + static_cast<std::int64_t>(k) * 11) % 700);
    return std::string(kStoredKeys[k].name) + "#" + std::to_string(generation) + "#" +
           std::string(filler, static_cast<char>('a' + k));
}

StoredFields fieldsFor(std::int64_t generation) {
    StoredFields fields;
    for (std::size_t k = 0; k < kKeys; ++k) {
        fields.*kStoredKeys[k].field = valueFor(k, generation);
    }
    return fields;
}

// The generation a stored value belongs to; fails the test unless it is whole.
std::int64_t generationOf(std::size_t k, const std::string& value) {
    const std::string prefix = std::string(kStoredKeys[k].name) + "#";
    EXPECT_EQ(value.rfind(prefix, 0), 0u) << value;
    const auto generation = std::stoll(value.substr(prefix.size()));
    EXPECT_EQ(value, valueFor(k, generation)) << "a cut or mixed value";
    return generation;
}

// The file's text after the saves: the user's own lines first, then the six keys.
std::string expectedText(const std::string& start,
                         const std::array<std::int64_t, kKeys>& generations) {
    std::string text = start;
    for (std::size_t k = 0; k < kKeys; ++k) {
        text = withProfileValue(text, kSection, kStoredKeys[k].name, valueFor(k, generations[k]));
    }
    return text;
}

// The child's work: saves from generation arguments[1] on into the file arguments[0].
void saveFromGeneration(const test::ChildArguments& arguments) {
    const std::filesystem::path file = arguments.at(0);
    const std::int64_t first = std::stoll(arguments.at(1));
    for (std::int64_t g = first; g < first + kMaxSavesPerChild; ++g) {
        saveStoredFields(file, fieldsFor(g));
    }
}
const bool kSavesDefined = test::defineChildWork("saves", saveFromGeneration);

TEST(SettingsDurability, AKillAtAnyMomentLeavesEveryKeyWholeAndTheRestUntouched) {
    ASSERT_TRUE(kSavesDefined);
    TempFolder folder;
    const auto file = settingsPathIn(folder.path());
    const std::string start = "; the user's own notes\r\n[other]\r\nkeep=1\r\n";
    test::putFileBytes(file, start);
    saveStoredFields(file, fieldsFor(0));

    // Kill points spread over a few saves' time, measured here rather than assumed.
    const auto saveBegan = std::chrono::steady_clock::now();
    saveStoredFields(file, fieldsFor(1));
    const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - saveBegan);
    std::mt19937 random(20240425);
    std::uniform_int_distribution<std::int64_t> delay(
        0, 3 * std::max<std::int64_t>(saveTime.count(), 100));

    std::array<std::int64_t, kKeys> last{};
    last.fill(1);
    int betweenKeys = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const std::int64_t first = *std::max_element(last.begin(), last.end()) + 1;
        const ChildEnd end = test::runAndKill("saves", {file.string(), std::to_string(first)},
                                              std::chrono::microseconds(delay(random)));
        ASSERT_EQ(end, ChildEnd::Killed) << "the child failed or ran out of saves";

        const StoredFields stored = loadStoredFields(file);
        std::array<std::int64_t, kKeys> now{};
        for (std::size_t k = 0; k < kKeys; ++k) {
            now[k] = generationOf(k, stored.*kStoredKeys[k].field);
            ASSERT_TRUE(now[k] == last[k] || now[k] >= first)
                << "key " << kStoredKeys[k].name << " is neither its old value nor a new one";
        }
        // Keys are saved in order, so a save that was cut short reached a first few.
        ASSERT_TRUE(std::is_sorted(now.rbegin(), now.rend())) << "keys saved out of order";
        betweenKeys += now.front() != now.back() ? 1 : 0;
        ASSERT_EQ(test::fileBytes(file), expectedText(start, now)) << "after kill " << kill;
        last = now;
    }

    const auto othersInFolder = [&] {
        std::vector<std::filesystem::path> others;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path() != file) {
                others.push_back(entry.path());
            }
        }
        return others;
    };
    const auto left = othersInFolder();
    const std::size_t leftovers = left.size();
    // For the record: how many kills fell between two keys' writes, and how many
    // temporary files killed saves left beside the settings file.
    RecordProperty("kills_between_keys", betweenKeys);
    RecordProperty("temporary_files_left", static_cast<int>(leftovers));
    std::printf("%d kills, %d between two keys' writes, %zu temporary files left behind\n", kKills,
                betweenKeys, leftovers);

    // Once they are old enough that no save can still be writing them, the next save
    // clears them away.
    for (const auto& path : left) {
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::minutes(11));
    }
    saveStoredFields(file, fieldsFor(last.front() + 1));
    EXPECT_TRUE(othersInFolder().empty());
}

} // namespace
} // namespace vantrel::settings
