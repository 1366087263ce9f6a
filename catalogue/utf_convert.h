// UTF-8 / UTF-16 conversion for the catalogue (never fails: a damaged
// sequence becomes U+FFFD).
#pragma once

#include <string>
#include <string_view>

namespace catalogue_detail {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace catalogue_detail
