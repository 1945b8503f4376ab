#include "ui/advanced/failure_text.h"

namespace vantrel::ui {

std::string transportFailureText(const net::TransportFailure& failure) {
    using net::TransportError;
    // Keyed on the kind alone: each reason's wording belongs to the client and may change.
    switch (failure.error) {
    case TransportError::None:
        return {};
    case TransportError::UnsupportedScheme:
        return "地址必须以 http:// 或 https:// 开头";
    case TransportError::BadAddress:
        return "地址无效（主机名、端口或其中的字符有误）";
    case TransportError::NameLookup:
        return "找不到服务器的主机名（域名解析失败）";
    case TransportError::ConnectionRefused:
        return "服务器拒绝连接：该端口上没有程序在监听";
    case TransportError::ConnectFailed:
        return "无法连接服务器（网络不可达或连接被重置）";
    case TransportError::Timeout:
        return "服务器没有在时限内回复";
    case TransportError::ConnectionClosed:
        return "服务器在回复完整之前关闭了连接";
    case TransportError::ReplyTooLarge:
        return "回复超过了大小上限";
    case TransportError::Io:
        return "连接读写失败";
    case TransportError::Tls:
        return "TLS 握手失败：服务器的证书无法验证，或 CA 文件无法读取";
    case TransportError::Cancelled:
        return "已取消";
    }
    return "未知的网络错误";
}

std::string certificateHint() {
    return "提示：服务器使用自签名证书或自己的 CA 时，请在“CA 证书文件”中选择签发它的 CA "
           "证书（PEM）";
}

} // namespace vantrel::ui
