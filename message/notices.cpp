#include "message/notices.h"

namespace vantrel::notices {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr int kSeparatorPairs = 61;

bool endsWithLineBreak(const std::string& area) {
    return !area.empty() && area.back() == '\n';
}

} // namespace

std::string transportFailure(net::TransportError error) {
    using net::TransportError;
    switch (error) {
    case TransportError::UnsupportedScheme:
        return std::string(kTransportUnsupportedScheme);
    case TransportError::BadAddress:
        return std::string(kTransportBadAddress);
    case TransportError::NameLookup:
        return std::string(kTransportNameLookup);
    case TransportError::ConnectionRefused:
        return std::string(kTransportConnectionRefused);
    case TransportError::ConnectFailed:
        return std::string(kTransportConnectFailed);
    case TransportError::Timeout:
        return std::string(kTransportTimeout);
    case TransportError::ConnectionClosed:
        return std::string(kTransportConnectionClosed);
    case TransportError::ReplyTooLarge:
        return std::string(kTransportReplyTooLarge);
    case TransportError::Io:
        return std::string(kTransportIo);
    case TransportError::Tls:
        return std::string(kTransportTls);
    case TransportError::None:
    case TransportError::Cancelled: // only a front end that offers a cancel meets it
        break;
    }
    return std::string(kTransportUnknown);
}

std::string separatorLine() {
    std::string line;
    line.reserve(2 * kSeparatorPairs + 1);
    for (int i = 0; i < kSeparatorPairs; ++i) {
        line.append(" -");
    }
    line.push_back(' ');
    return line;
}

void appendLine(std::string& area, std::string_view line) {
    if (area.empty() || endsWithLineBreak(area)) {
        area.append(line);
        area.append(kLineBreak);
    } else {
        area.append(kLineBreak);
        area.append(line);
    }
}

void appendNoticeBlock(std::string& area, std::string_view text) {
    appendLine(area, " ");
    appendLine(area, separatorLine());
    appendLine(area, text);
    appendLine(area, " ");
}

} // namespace vantrel::notices
