// Fuzzes what the downloader makes of a response and its request: the file
// name taken from the URL (which must never leave its folder), the POST
// content markers, the received text's conversion and a body walked as a
// zip archive with the unpacking limit.
#include <cstdlib>

#include "interpreter/downloader.h"
#include "platform/net.h"
#include "services/text/text_encoding.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/data_fuzzing.h"
#include "tests/support/zip_writer.h"

namespace {
constexpr uint64_t kFuzzEntryLimit = 1 << 20;
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(Bytes("http://h/dir/file.zip?a=b\n<<CONTENT>>text/plain<<CONTENT_END>>x\n\x82\xA0 body"));
  seeds.push_back(Bytes("http://h/..\\x\na=1\n" + test_support::MakeZip({{"a.txt", "a"}})));
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\n');
  const std::string url = input.substr(0, first);
  const size_t second = first == std::string::npos ? std::string::npos : input.find('\n', first + 1);
  const std::string request = first == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
  const std::string body = second == std::string::npos ? "" : input.substr(second + 1);

  std::string name;
  if (DownloadFileName(url, &name)) {
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos)
      std::abort();
  }
  std::string type, content;
  SplitPostContent(request, &type, &content);
  if (content.size() > request.size()) std::abort();
  (void)GameTextToUtf8(body.substr(0, body.find('\0')), nullptr, CurrentLocaleName());
  if (auto zip = Platform::ZipArchive::Open(&body)) {
    Platform::ZipEntry entry;
    std::string out;
    for (int i = 0; i < 64 && zip->Next(&entry); ++i) {
      if (zip->Read(&out, kFuzzEntryLimit) == Platform::ZipReadResult::Ok && out.size() > kFuzzEntryLimit) std::abort();
    }
  }
  FuzzCleanUp();
  return 0;
}
