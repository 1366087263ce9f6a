// Text from a game or a save made safe to print on a terminal or in a log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

// Longest text, in input bytes, that PrintableText prints whole.
inline constexpr size_t kMaxPrintedTextBytes = 2048;

// The UTF-8 text with every byte a terminal would act on written out: "\n",
// "\r" and "\t", other C0 bytes and DEL as "\x1b", C1 characters (U+0080 ..
// U+009F) and the invisible characters that reorder, break or hide text in
// a viewer (the whole format category: bidirectional controls, zero-width
// characters, U+FEFF, the soft hyphen, the tag characters; every
// default-ignorable character: fillers, variation selectors; the separators
// U+2028 and U+2029) as "\u202e", past U+FFFF as "\U000e0001", and
// each byte that is not part of valid UTF-8 (a
// stray continuation, an overlong form, a surrogate, past U+10FFFF, a cut
// sequence) as "\xff". So a name a game chose can neither steer the terminal
// (titles, clipboard writes, clearing) nor start a line of its own that
// reads like one of the program's. Text longer than maxBytes keeps its
// start and its end with the count of the bytes left out between them.
std::string PrintableText(std::string_view utf8, size_t maxBytes = kMaxPrintedTextBytes);

// Whether PrintableText writes the character out instead of printing it:
// the C0 and C1 controls, DEL, and the invisible characters above. The one
// definition: whatever checks printed text asks this.
bool IsWrittenOutCharacter(uint32_t code);

// The same cut without the escaping: text longer than maxBytes as its start,
// the count of the bytes left out and its end, cut between characters (what
// is kept of a text that is only ever printed).
std::string ShortenedText(std::string_view utf8, size_t maxBytes = kMaxPrintedTextBytes);

// Takes the first line off rest and returns it: a line ends at CR LF, LF
// or a lone CR alike (the program's texts hold all three), and the break is
// taken with it. A box's text is printed and logged line by line with it, so
// no CR is ever written out inside a printed line.
std::string_view TakeLine(std::string_view& rest);

}  // namespace Platform
