#include "net/reply_reader.h"

namespace vantrel::net {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// Bytes already received, read back as a connection would deliver them, a piece at a
// time, and then its end. Has no clock: nothing here can time out.
class MemoryStream : public ThrowingStreamForms<MemoryStream> {
public:
    MemoryStream(std::string_view bytes, std::size_t pieceBytes)
        : rest_(bytes), pieceBytes_(pieceBytes == 0 ? bytes.size() : pieceBytes) {}

    void expiresAt(Clock::time_point) {}
    bool timedOut() const { return false; }

    template <class Buffers> std::size_t read_some(const Buffers& buffers, error_code& ec) {
        ec = {};
        if (rest_.empty()) {
            ec = asio::error::eof;
            return 0;
        }
        const std::size_t size =
            asio::buffer_copy(buffers, asio::buffer(rest_.substr(0, pieceBytes_)));
        rest_.remove_prefix(size);
        return size;
    }
    using ThrowingStreamForms::read_some;

private:
    std::string_view rest_;
    std::size_t pieceBytes_;
};

} // namespace

std::string describeLimit(std::chrono::milliseconds limit) {
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

void setFailure(WireResult& result, TransportError error, std::string reason) {
    HttpOutcome& outcome = result.outcome;
    outcome = HttpOutcome{};
    outcome.kind = OutcomeKind::OtherFailure;
    outcome.error = error;
    outcome.reason = std::move(reason);
}

bool isClosedByPeer(const error_code& ec) {
    return ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == http::error::partial_message;
}

WireResult readReplyFromBytes(std::string_view received, std::size_t pieceBytes,
                              const ExchangeLimits& limits) {
    MemoryStream stream(received, pieceBytes);
    WireResult result;
    ReplyReader<MemoryStream>(stream, limits, Clock::time_point::max(), result).read();
    return result;
}

bool isPlainReply(int statusCode, bool hasLocation) {
    return statusCode >= 200 && statusCode <= 299 && !hasLocation;
}

} // namespace vantrel::net
