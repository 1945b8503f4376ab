#include "ui/banner/banner_picture.h"

namespace vantrel {

std::optional<QImage> fetchBannerPicture(net::HttpClient& client, const std::string& address,
                                         QSize panel) {
    const net::HttpOutcome outcome = client.get(address, kBannerLimits);
    if (!outcome.isReply()) {
        return std::nullopt;
    }
    return decodeBannerPicture(outcome.body, panel);
}

} // namespace vantrel
