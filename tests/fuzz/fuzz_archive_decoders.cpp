// Fuzz target: the LZ and Huffman decoders, alone and chained as the header
// block is decoded, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gamedata/archive/archive_format.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/archive_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::vector<uint8_t> text;
  for (int i = 0; i < 400; ++i) text.push_back(static_cast<uint8_t>("abcabcabd"[i % 9]));
  WriteSeedsIfAsked({archivefiles::LzEncode(text), archivefiles::HuffmanEncode(text),
                     archivefiles::HuffmanEncode(archivefiles::LzEncode(text))});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kLimit = 1 << 22;
  std::vector<uint8_t> out;
  if (archive::LzDecode(data, size, &out, kLimit)) {
    // A stream that decodes has exactly the size its header gives.
    uint32_t declared = 0;
    if (!archive::LzDecodedSize(data, size, &declared) || declared != out.size()) __builtin_trap();
  }
  std::vector<uint8_t> stream;
  if (archive::HuffmanDecode(data, size, &stream, kLimit)) {
    uint64_t declared = 0;
    if (!archive::HuffmanDecodedSize(data, size, &declared) || declared != stream.size()) __builtin_trap();
    archive::LzDecode(stream.data(), stream.size(), &out, kLimit);
  }
  return 0;
}
