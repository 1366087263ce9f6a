// Fuzzes the RunnerFormat.ini parser and its report: the report sets what the
// plain parsers set, and its lines, in both languages, are valid UTF-8 that
// carries no character a terminal would act on (C0, DEL, C1).
#include <cstdlib>

#include "catalogue/ui_language.h"
#include "gamedata/format_settings.h"
#include "services/text/text_encoding.h"
#include "tests/support/data_fuzzing.h"

namespace {

// Runs each input through the reporting parser twice, once per interface language, and through the
// two plain parsers once. Any difference in the parsed settings between the Japanese report and
// the plain parsers aborts, as does a report line that fails TerminalSafe. The language is the
// global g_UiLanguage, so it has to be set before each reporting parse.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The C1 controls, U+0080 to U+009F, are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
constexpr unsigned char kC1Lead = 0xC2;
// First second byte past the C1 range, so the comparison against it is strict: C2 9F is refused,
// while C2 A0, the no-break space, passes.
constexpr unsigned char kPastC1 = 0xA0;

bool TerminalSafe(const std::string& line) {
  if (!IsValidUtf8(line.c_str())) return false;
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    // The byte is unsigned here; as a signed char, the bytes of multi-byte characters would be
    // negative and count as below 0x20.
    if (c < 0x20 || c == 0x7F) return false;
    // The line is already known to be valid UTF-8, where C2 occurs only as the lead byte of a
    // two-byte character, so this cannot match the middle of another character.
    if (c == kC1Lead && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < kPastC1) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(Bytes("; ours\r\n[Format]\r\nScramblerStride1=3\r\nScramblerStride2=2\r\nScramblerStride3=5\r\n"
                        "ScramblerShift=4\r\n"));
  seeds.push_back(Bytes("ArchiveKeySchemeA=Seed-Key-AAAA\nArchiveKeySchemeB=Seed-Key-BBBB\n"
                        "ArchiveKeySchemeCSeed=4294967295\nContainerSignature=ABCD\nContainerSeedOffset=65535\n"));
  // The key holds escape and bell bytes, which a report line must not repeat raw.
  seeds.push_back(Bytes("ScramblerShift=15\nno equals\nKey\x1b]0;x\x07=1\nArchiveKeySchemeA=a b\n"));
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FormatSettings settings = DefaultFormatSettings();
  ArchiveFormatSettings archive = DefaultArchiveFormatSettings();
  g_UiLanguage = static_cast<int32_t>(UiLanguage::Japanese);
  const FormatSettingsReport report = ParseFormatSettingsWithReport(text, &settings, &archive);
  g_UiLanguage = static_cast<int32_t>(UiLanguage::English);
  FormatSettings english = DefaultFormatSettings();
  ArchiveFormatSettings englishArchive = DefaultArchiveFormatSettings();
  const FormatSettingsReport englishReport = ParseFormatSettingsWithReport(text, &english, &englishArchive);
  // Starts from the same defaults as the reporting parse, so a setting the text leaves alone
  // compares equal.
  FormatSettings plain = DefaultFormatSettings();
  ArchiveFormatSettings plainArchive = DefaultArchiveFormatSettings();
  ParseFormatSettings(text, &plain);
  ParseArchiveFormatSettings(text, &plainArchive);
  for (int pass = 0; pass < 3; ++pass)
    if (settings.scramblerStrides[pass] != plain.scramblerStrides[pass]) std::abort();
  if (settings.scramblerShift != plain.scramblerShift || archive.keySchemeA != plainArchive.keySchemeA ||
      archive.keySchemeB != plainArchive.keySchemeB || archive.keySchemeCSeed != plainArchive.keySchemeCSeed ||
      archive.containerSignature != plainArchive.containerSignature ||
      archive.containerSeedOffset != plainArchive.containerSeedOffset)
    std::abort();
  // The languages differ in words only: as many lines, each safe.
  if (report.taken.size() != englishReport.taken.size() || report.refused.size() != englishReport.refused.size())
    std::abort();
  for (const auto* lines : {&report.taken, &report.refused, &englishReport.taken, &englishReport.refused})
    for (const std::string& line : *lines)
      if (!TerminalSafe(line)) std::abort();
  FuzzCleanUp();
  return 0;
}
