// Text from a game or a save made safe to print on a terminal or in a log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

// Longest text, in input bytes, that PrintableText prints whole.
inline constexpr size_t kMaxPrintedTextBytes = 2048;

// The UTF-8 text with every byte a terminal would act on written out: "\n",
// "\r" and "\t", other C0 bytes and DEL as "\x1b", C1 characters (U+0080 ..
// U+009F) as "\u009b", and each byte that is not part of valid UTF-8 (a
// stray continuation, an overlong form, a surrogate, past U+10FFFF, a cut
// sequence) as "\xff". So a name a game chose can neither steer the terminal
// (titles, clipboard writes, clearing) nor start a line of its own that
// reads like one of the program's. Text longer than maxBytes keeps its
// start and its end with the count of the bytes left out between them.
std::string PrintableText(std::string_view utf8, size_t maxBytes = kMaxPrintedTextBytes);

}  // namespace Platform
