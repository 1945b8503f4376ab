#pragma once
// Putting outside text into XML so that any reader gets back exactly that text: the one
// place every composer of a push, the window's and the platform's, goes through.

#include <string>
#include <string_view>

namespace vantrel::xml {

// The text between "<![CDATA[" and "]]>": a "]]>" inside it would end the section early,
// so it is split across two sections as "]]]]><![CDATA[>". Any other text is unchanged.
std::string cdataContent(std::string_view text);

// A whole CDATA section holding `text`.
std::string cdataSection(std::string_view text);

// Element text outside CDATA: "&", "<" and ">" as entity references, nothing else
// changed (the platform's bare values are numbers and never hold them).
std::string escapedText(std::string_view text);

// The same appended to `out`, for composers that write many pushes into one buffer.
void appendCdataSection(std::string& out, std::string_view text);
void appendEscapedText(std::string& out, std::string_view text);

} // namespace vantrel::xml
