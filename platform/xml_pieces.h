#pragma once
// A server's XML handed to QXmlStreamReader a piece at a time, so the reader never holds
// a second whole copy of a large reply: the one way every reader of server XML feeds it.

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace vantrel::platform {

class XmlPieces {
public:
    static constexpr std::size_t kPieceBytes = 16 * 1024;

    // Gives the reader its first piece; the bytes must outlive the reading.
    XmlPieces(QXmlStreamReader& reader, std::string_view bytes) : reader_(reader), bytes_(bytes) {
        feed();
    }

    std::size_t fed() const { return fed_; }

    // After readNext() gave Invalid: true when the reader only ran out of the bytes fed
    // so far (feed() then gives it more); false when the XML itself is at fault.
    bool wantsMore() const {
        return reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError &&
               fed_ < bytes_.size();
    }

    // The next piece, or nothing when all has been fed.
    void feed() {
        const auto piece = std::min(kPieceBytes, bytes_.size() - fed_);
        reader_.addData(QByteArray(bytes_.data() + fed_, static_cast<qsizetype>(piece)));
        fed_ += piece;
    }

private:
    QXmlStreamReader& reader_;
    std::string_view bytes_;
    std::size_t fed_ = 0;
};

} // namespace vantrel::platform
