// Fuzzes the unpacking of a downloaded zip archive: every entry goes through
// the resolver and the writer into a scratch destination, and nothing may
// appear beside it.
#include <cstdlib>
#include <filesystem>

#include "interpreter/downloader.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/data_fuzzing.h"
#include "tests/support/zip_writer.h"

namespace {
std::string g_Scratch;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  char pattern[] = "/tmp/runner-fuzz-zip-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_Scratch = pattern;
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(Bytes(test_support::MakeZip({{"a/", ""}, {"a/b.txt", "bee"}, {"c\\d.txt", "dee"}})));
  seeds.push_back(Bytes(test_support::MakeZip(
      {{"../x", "x"}, {"/abs", "x"}, {"C:\\x", "x"}, {"l", "/etc", true}, {"\x82\x5C.txt", "sjis", false, false}})));
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::error_code ec;
  fs::create_directories(g_Scratch + "/dest", ec);
  EventPath folder;
  if (!ResolveUnderFolder(g_Scratch + "/", "dest", &folder)) std::abort();
  UnpackDownloadedZip(bytes, folder);
  // Only the destination may exist in the scratch folder.
  for (const auto& entry : fs::directory_iterator(g_Scratch, ec)) {
    if (entry.path().filename() != "dest") std::abort();
  }
  fs::remove_all(g_Scratch + "/dest", ec);
  FuzzCleanUp();
  return 0;
}
