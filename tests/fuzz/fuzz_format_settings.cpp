// Fuzzes the RunnerFormat.ini parser and its report: the report sets what the
// plain parsers set, and its lines carry no byte a terminal would act on.
#include <cstdlib>

#include "gamedata/format_settings.h"
#include "tests/support/data_fuzzing.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

bool Printable(const std::string& line) {
  for (char c : line)
    if (c < 0x20 || c > 0x7E) return false;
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
  seeds.push_back(Bytes("ScramblerShift=15\nno equals\nKey\x1b]0;x\x07=1\nArchiveKeySchemeA=a b\n"));
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FormatSettings settings = DefaultFormatSettings();
  ArchiveFormatSettings archive = DefaultArchiveFormatSettings();
  const FormatSettingsReport report = ParseFormatSettingsWithReport(text, &settings, &archive);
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
  for (const auto* lines : {&report.taken, &report.refused})
    for (const std::string& line : *lines)
      if (!Printable(line)) std::abort();
  FuzzCleanUp();
  return 0;
}
