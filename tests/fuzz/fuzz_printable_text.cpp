// Fuzzes the escaping of text a game or a save names before it is printed
// or logged: whatever the bytes, the result holds no byte a terminal acts on
// (C0, DEL, C1) and no invisible character a viewer acts on or hides, is
// valid UTF-8, and stays within its bound however long the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/printable_text.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The length of the valid UTF-8 sequence at text[i], or 0: the check's own
// reading, kept apart from the escaper's.
size_t SequenceLength(const std::string& text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = at(i);
  const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xF0 && lead < 0xF5                  ? 4
                                                                       : 0;
  if (length == 0 || i + length > text.size()) return 0;
  uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (at(i + k) & 0x3F);
  }
  const uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The code point of the valid sequence at text[i] of the given length.
uint32_t CodeAt(const std::string& text, size_t i, size_t length) {
  uint32_t code = length == 1 ? static_cast<unsigned char>(text[i]) : static_cast<unsigned char>(text[i]) & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return code;
}

// Which characters no printed text may hold (controls, and the format and
// other invisible characters that reorder, break or hide the text around
// them) is the escaper's own classification, IsWrittenOutCharacter: the
// check and the escaping never disagree on which characters those are.
void Check(const std::string& text, size_t maxBytes) {
  const std::string printed = Platform::PrintableText(text, maxBytes);
  // Each input byte becomes at most four ("\xff"), plus the cut's note.
  if (printed.size() > 4 * maxBytes + 64 && printed.size() > 4 * text.size()) std::abort();
  for (size_t i = 0; i < printed.size();) {
    const size_t length = SequenceLength(printed, i);
    if (length == 0) std::abort();
    if (Platform::IsWrittenOutCharacter(CodeAt(printed, i, length))) std::abort();
    i += length;
  }
  if (text.size() <= maxBytes) {
    // Text with nothing to write out is printed as it is when it is valid.
    bool valid = true;
    for (size_t i = 0; i < text.size() && valid;) {
      const size_t length = SequenceLength(text, i);
      valid = length != 0 && !Platform::IsWrittenOutCharacter(CodeAt(text, i, length));
      i += length;
    }
    if (valid && printed != text) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeedsIfAsked({Bytes("Picture/\x1b]52;c;cGF5bG9hZA==\x07\nrunner: forged.png"), Bytes("\xC2\x9B" "2J\xE3\x81\x82"),
                     Bytes("\xF0\x9F\x98\x80\xED\xA0\x80\xC0\xAF\xF4\x90\x80\x80"), Bytes(std::string(300, 'x')),
                     Bytes("a\xE2\x80\xAEgnp.txt\xE2\x80\xA8runner: \xEF\xBB\xBF\xE2\x81\xA6")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Check(text, Platform::kMaxPrintedTextBytes);
  // Small bounds put the cut inside characters and escapes.
  for (size_t maxBytes : {size_t{0}, size_t{1}, size_t{5}, size_t{17}}) Check(text, maxBytes);
  return 0;
}
