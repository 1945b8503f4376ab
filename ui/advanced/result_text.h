#pragma once
// What the advanced window writes into its result tabs and history, worked out from an
// exchange's record alone, so it can be checked without a window.

#include "ui/advanced/advanced_exchange.h"

#include <QString>

#include <cstdint>

namespace vantrel::ui {

// One entry of the window's history: a finished exchange, or one let go by 取消.
struct HistoryEntry {
    ExchangeRecord record;
    bool cancelled = false;
    std::uint64_t exchange = 0; // the run's count of exchanges: the chat knows it by this
};

QString modeTitle(platform::EncryptionMode mode);    // 明文模式, 兼容模式, 安全模式
QString rawText(const ExchangeRecord& record);       // the request, then each reply
QString decryptedText(const ExchangeRecord& record); // each of the platform's checks
QString checkText(const ExchangeRecord& record);     // what the platform would reject
QString latencyText(const ExchangeRecord& record);   // against the 5-second deadline
// The history's line: time, action, mode, push type (none for a handshake), outcome.
QString historyTitle(const HistoryEntry& entry);

// An encrypted reply that did not open: its content was never read.
bool decryptionFailed(const ExchangeRecord& record);

} // namespace vantrel::ui
