#include "net/http_address.h"

#include "net/ascii_text.h"

#include <boost/asio/ip/address_v6.hpp>

#include <algorithm>

namespace vantrel::net {

namespace {

constexpr std::uint16_t kHttpPort = 80;
constexpr std::uint16_t kHttpsPort = 443;

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool isHostNameChar(char c) {
    return ascii::isAlnum(c) || c == '-' || c == '.' || c == '_';
}

AddressCheck refuse(TransportError error, std::string reason) {
    return {std::nullopt, error, std::move(reason)};
}

std::optional<std::uint16_t> parsePort(std::string_view text, std::uint16_t schemePort) {
    if (text.empty()) {
        return schemePort; // "host:" names the default port
    }
    if (text.size() > 5 || !ascii::allDigits(text)) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(std::string(text));
    if (value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

AddressCheck parseHttpAddress(std::string_view address, AcceptedSchemes accepted) {
    if (std::any_of(address.begin(), address.end(), isControl)) {
        return refuse(TransportError::BadAddress,
                      "address: holds a control character (line break, NUL, ...)");
    }
    const auto schemeEnd = address.find("://");
    const std::string scheme = schemeEnd == std::string_view::npos
                                   ? std::string()
                                   : ascii::lower(address.substr(0, schemeEnd));
    const bool https = scheme == "https";
    if (https && accepted == AcceptedSchemes::HttpOnly) {
        return refuse(TransportError::UnsupportedScheme,
                      "address: https is not supported, only plain http://");
    }
    if (scheme != "http" && !https) {
        return refuse(TransportError::UnsupportedScheme,
                      accepted == AcceptedSchemes::HttpOnly
                          ? "address: does not begin with http://"
                          : "address: does not begin with http:// or https://");
    }
    const std::uint16_t schemePort = https ? kHttpsPort : kHttpPort;

    std::string_view rest = address.substr(schemeEnd + 3);
    // A fragment names a place inside the page and never goes to the server.
    rest = rest.substr(0, rest.find('#'));
    const auto authorityEnd = std::min(rest.find('/'), rest.find('?'));
    const std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view target =
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

    if (authority.find('@') != std::string_view::npos) {
        return refuse(TransportError::BadAddress,
                      "address: a user name or password in the address is not supported");
    }

    HttpAddress result;
    result.tls = https;
    result.port = schemePort;
    std::string_view portText;
    bool hasPort = false;
    bool ipv6 = false;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return refuse(TransportError::BadAddress, "address: unclosed '[' in the host");
        }
        result.host = std::string(authority.substr(1, close - 1));
        boost::system::error_code ec;
        boost::asio::ip::make_address_v6(result.host, ec);
        if (ec) {
            return refuse(TransportError::BadAddress,
                          "address: '" + result.host + "' is not an IPv6 address");
        }
        ipv6 = true;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return refuse(TransportError::BadAddress,
                              "address: unexpected text after the IPv6 host");
            }
            hasPort = true;
            portText = after.substr(1);
        }
    } else {
        const auto colon = authority.find(':');
        result.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            hasPort = true;
            portText = authority.substr(colon + 1);
        }
        if (result.host.empty()) {
            return refuse(TransportError::BadAddress, "address: names no host");
        }
        if (!std::all_of(result.host.begin(), result.host.end(), isHostNameChar)) {
            return refuse(TransportError::BadAddress,
                          "address: host name '" + result.host + "' is not understood");
        }
    }
    if (hasPort) {
        const auto port = parsePort(portText, schemePort);
        if (!port) {
            return refuse(TransportError::BadAddress,
                          "address: port '" + std::string(portText) + "' is not understood");
        }
        result.port = *port;
    }

    result.target =
        target.empty() || target.front() == '?' ? "/" + std::string(target) : std::string(target);
    result.path = result.target.substr(0, result.target.find('?'));
    result.hostHeader = ipv6 ? "[" + result.host + "]" : result.host;
    if (result.port != schemePort) {
        result.hostHeader += ":" + std::to_string(result.port);
    }
    return {std::move(result), TransportError::None, {}};
}

} // namespace vantrel::net
