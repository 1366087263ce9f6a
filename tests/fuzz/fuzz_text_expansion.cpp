// Fuzzes control-code expansion and the marker walks (scanner, old-marker
// upgrade, converters back to escapes) with texts as string commands cut
// them and save files carry them.
#include "presentation/text/text_expansion.h"
#include "services/text/control_codes.h"
#include "tests/support/data_fuzzing.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  const std::string escapes =
      "\\v[\\v[1]]\\v1[2]\\s[0]\\self[1]\\cself[7]\\sys[28]\\sysS[26]\\udb[0:1:2]\\cdb[0:1]\\sdb[3]"
      "\\c[2]\\font[1]\\f[20]\\m[30]\\E\\N\\-[5]\\r[a,b]\\>\\<\\sp[9]\\.\\!\\^\\space[3]<L><C><R>"
      "\\i[1]\\img[a]\\mx[1]\\my[2]\\A+\\A-\\ax[3]\\ay[4]\\iS[5]\\cE[6]\\imgS[b]\\wE[2]\\cS[3]"
      "\\isize[50]\\bx[1]\\f+[2]\\sh+\\sh-\\pic[1]\\\\\\q\r\n";
  std::vector<std::vector<uint8_t>> seeds = {Bytes(escapes), Bytes("@12\nText \\v[3"),
                                             Bytes(ExpandControlCodes(escapes, ExpansionSource{}))};
  // An old-form text as older saves hold it.
  seeds.push_back({1, 22, 14, 14, 19, 'a', 1, 2, 14, 14, 17, 1, 1, 5});
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ControlCode> codes;
  std::vector<size_t> positions;
  ScanControlCodes(text, codes, positions, false);
  // Walked in parts of two codes (as expansion walks long texts), the text
  // gives what one walk gives.
  std::vector<ControlCode> partCodes;
  std::vector<size_t> partPositions;
  for (size_t at = 0; at < size;) at = ScanControlCodesFrom(text, at, 2, partCodes, partPositions, false);
  if (partCodes != codes || partPositions != positions) __builtin_trap();
  ScanControlCodes(text, codes, positions, true);
  for (size_t at : positions)
    if (at >= size) __builtin_trap();
  const std::string upgraded = UpgradeOldCodeMarkers(text);
  MarkersToOneLineText(upgraded);
  RestoreBackslashMarkers(upgraded);
  ExpansionOptions options;
  options.atLine = true;
  const std::string expanded = ExpandControlCodes(text, ExpansionSource{}, options);
  MarkersToEscapeText(expanded);
  options.valueCodesOnly = true;
  ExpandControlCodes(text, ExpansionSource{}, options);
  FuzzCleanUp();
  return 0;
}
