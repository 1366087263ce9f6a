// UTF-8 <-> UTF-16 for the host services. Internal to platform/host.
#pragma once

#include <string>

namespace Platform::Host {

// Unpaired surrogates and invalid bytes become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace Platform::Host
