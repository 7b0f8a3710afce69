#pragma once
// The briefing documents of the units page: small hypertext files under the
// data folder's "docs", and the text helpers the lobby pages share with them.

#include <string>
#include <string_view>

namespace quarrix::client::ui {

// The text without leading and trailing spaces, tabs, carriage returns and
// line feeds (other control bytes stay); an all-blank text gives empty text.
std::string TrimWhitespace(std::string_view text);

}  // namespace quarrix::client::ui
