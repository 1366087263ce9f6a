// Test-side writer of tiny PNG images and plain TIFF images.
#include "tests/support/image_writer.h"

#include <algorithm>
#include <array>
#include <string>

namespace imagefiles {
namespace {

// Builds PNG and TIFF files byte by byte in memory, without an image library. On the PNG side each
// writer produces a zlib stream of filtered RGBA rows, which RgbaPngFile wraps in checksummed
// chunks: SolidPng emits deflate bits through BitWriter, Png uses stored blocks, and CellSheet
// paints a pixel array and hands it to Png. The TIFF writers work out every offset first, reserve
// a zeroed buffer up to the pixel data, fill header and directory in place and then append the
// pixels. The only state kept between calls is the CRC table.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  // Entry n is the CRC of the single byte n under the bit-reversed polynomial that PNG prescribes;
  // the static is filled once, on the first call.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Inverting on entry and on exit lets an earlier result be passed in as crc to continue over
  // more bytes; the default 0 starts the register at all ones.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// PNG lengths, sizes and checksums, and zlib's closing checksum, are stored high byte first: 258
// becomes 00 00 01 02.
void PutBig32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers type and data, which is why both are
// joined in body first. type must point at four or more characters. Empty data, as for IEND, gives
// a chunk of 12 bytes.
void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out->insert(out->end(), body.begin(), body.end());
  PutBig32(out, Crc32(body.data(), body.size()));
}

// Deflate bits, least significant first; Huffman codes go most significant
// bit first.
struct BitWriter {
  std::vector<uint8_t> bytes;
  // Bits not yet moved to bytes; the lowest count of them are in use, and count stays in 0..7
  // between calls.
  uint32_t pending = 0;
  int count = 0;
  // For block headers and extra bits: Bits(1, 2) emits a 1 and then a 0.
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Bit((value >> i) & 1u);
  }
  // For Huffman codes, which a decoder reads from their top bit: Code(1, 2) emits a 0 and then a
  // 1.
  void Code(uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((code >> i) & 1u);
  }
  void Bit(uint32_t bit) {
    pending |= bit << count;
    if (++count == 8) Flush();
  }
  // Pads a partly filled byte with zero bits at its top and does nothing when no bits wait. It has
  // to follow the last symbol, or up to 7 bits would be lost.
  void Flush() {
    if (count == 0) return;
    bytes.push_back(static_cast<uint8_t>(pending));
    pending = 0;
    count = 0;
  }
};

// One symbol of the fixed Huffman code.
void FixedSymbol(BitWriter* w, int symbol) {
  // The four ranges have code lengths 8, 9, 7 and 8, each counting up from its own first code.
  // Symbol 255 is 0x190 + 111 = 0x1FF in 9 bits; symbol 256, the end of a block, is seven zero
  // bits.
  if (symbol < 144) w->Code(0x30 + static_cast<uint32_t>(symbol), 8);
  else if (symbol < 256) w->Code(0x190 + static_cast<uint32_t>(symbol - 144), 9);
  else if (symbol < 280) w->Code(static_cast<uint32_t>(symbol - 256), 7);
  else w->Code(0xC0 + static_cast<uint32_t>(symbol - 280), 8);
}

// A match of 3..258 bytes at distance 1.
void RepeatLast(BitWriter* w, int length) {
  // kBase holds the shortest length of each length symbol from 257 up, kExtra how many extra bits
  // follow it. Length 20 falls to index 12 (base 19), so it is symbol 269 with the value 1 in 2
  // extra bits.
  static constexpr int kBase[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                  35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr int kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                   3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  // Searching from the top gives length 258 its own symbol 285 without extra bits. A length below
  // 3 would run past the front of the table.
  int code = 28;
  while (kBase[code] > length) --code;
  FixedSymbol(w, 257 + code);
  w->Bits(static_cast<uint32_t>(length - kBase[code]), kExtra[code]);
  w->Code(0, 5);  // distance code 0: distance 1
}

// count copies of the byte last written.
void Repeat(BitWriter* w, int64_t count) {
  while (count > 0) {
    // A match cannot be shorter than 3, so one or two copies are written as literal zeros; the
    // byte last written must therefore be 0.
    if (count < 3) {
      FixedSymbol(w, 0);
      --count;
      continue;
    }
    // Leave at least 3 for the next match.
    int64_t n = count > 258 ? 258 : count;
    // For count 260 a match of 258 would leave 2, so n becomes 257 and a match of 3 finishes the
    // run.
    if (count - n > 0 && count - n < 3) n = count - 3;
    RepeatLast(w, static_cast<int>(n));
    count -= n;
  }
}

// The file of an 8-bit RGBA image around its zlib stream.
std::vector<uint8_t> RgbaPngFile(int width, int height, const std::vector<uint8_t>& z) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  PutBig32(&ihdr, static_cast<uint32_t>(width));
  PutBig32(&ihdr, static_cast<uint32_t>(height));
  // The three zeros are the compression, filter and interlace methods; 0 for the last means rows
  // in plain order.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  Chunk(&out, "IHDR", ihdr);
  Chunk(&out, "IDAT", z);
  Chunk(&out, "IEND", {});
  return out;
}

}  // namespace

std::vector<uint8_t> SolidPng(int width, int height, uint32_t argb) {
  // PNG stores red, green, blue, alpha: 0x80FF0000 becomes FF 00 00 80.
  const uint8_t pixel[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                            static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
  // Row 0 with filter Sub: the first pixel, then zero differences; every
  // later row with filter Up: all zero.
  BitWriter w;
  w.Bits(1, 1);  // the last block
  w.Bits(1, 2);  // fixed Huffman codes
  // The two running sums of Adler-32, which zlib takes over the uncompressed bytes, filter bytes
  // included.
  uint32_t a = 1, b = 0;
  // Has to be told of the same bytes, in the same order, as the symbols written to w, or the
  // checksum at the end will not match.
  const auto sum = [&](uint8_t byte, int64_t times) {
    if (byte == 0) {  // a stays; b gains a for each zero
      // With a = 5 and b = 10, three zeros give b = 25 in one step. Reducing times first keeps the
      // product within 64 bits.
      b = static_cast<uint32_t>((b + uint64_t{a} * static_cast<uint64_t>(times % 65521)) % 65521);
      return;
    }
    for (int64_t i = 0; i < times; ++i) {
      a = (a + byte) % 65521;
      b = (b + a) % 65521;
    }
  };
  const int64_t rowBytes = int64_t{width} * 4;
  for (int y = 0; y < height; ++y) {
    const uint8_t filter = y == 0 ? 1 : 2;
    FixedSymbol(&w, filter);
    sum(filter, 1);
    int64_t zeros = rowBytes;
    if (y == 0) {
      for (uint8_t byte : pixel) FixedSymbol(&w, byte), sum(byte, 1);
      zeros -= 4;
    }
    // One literal zero comes first so that the match at distance 1 copies a zero and not the
    // filter byte or alpha. With width 1, row 0 has no zeros left and skips this.
    if (zeros > 0) {
      FixedSymbol(&w, 0);
      Repeat(&w, zeros - 1);
      sum(0, zeros);
    }
  }
  // The end-of-block symbol; without it a decoder would read on into the checksum.
  FixedSymbol(&w, 256);
  w.Flush();
  std::vector<uint8_t> z = {0x78, 0x01};
  z.insert(z.end(), w.bytes.begin(), w.bytes.end());
  // Adler-32 has b in its high half and starts on a whole byte, which the Flush above ensures.
  PutBig32(&z, (b << 16) | a);

  return RgbaPngFile(width, height, z);
}

std::vector<uint8_t> Png(int width, int height, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      // Pixels missing from argb become transparent black; surplus ones are ignored.
      const uint32_t p = i < argb.size() ? argb[i] : 0;
      raw.push_back(static_cast<uint8_t>(p >> 16));
      raw.push_back(static_cast<uint8_t>(p >> 8));
      raw.push_back(static_cast<uint8_t>(p));
      raw.push_back(static_cast<uint8_t>(p >> 24));
    }
  }
  // zlib stream of stored blocks.
  std::vector<uint8_t> z = {0x78, 0x01};
  // The most a stored block can hold, since its length field has 16 bits.
  constexpr size_t kBlock = 65535;
  size_t pos = 0;
  // The body runs at least once, so an image without rows still gets its final, empty block.
  do {
    const size_t n = raw.size() - pos < kBlock ? raw.size() - pos : kBlock;
    // The low bit marks the last block and the zero bits above it mean stored. A whole byte serves
    // as the header because stored blocks end on byte boundaries.
    z.push_back(pos + n == raw.size() ? 1 : 0);
    // The length, low byte first, then its complement as a check: n = 5 gives 05 00 FA FF.
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(&z, (b << 16) | a);

  return RgbaPngFile(width, height, z);
}

std::vector<uint8_t> CellSheet(int columns, int rows, int cellW, int cellH,
                               const std::vector<uint32_t>& colours) {
  const int width = columns * cellW, height = rows * cellH;
  std::vector<uint32_t> px(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // With 3 columns of 8 x 8 cells, pixel (17, 9) is in cell 1 * 3 + 2 = 5. A cell side of 0
      // makes the image empty, so the divisions are not reached.
      const size_t cell = static_cast<size_t>((y / cellH) * columns + x / cellW);
      px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          cell < colours.size() ? colours[cell] : 0;
    }
  return Png(width, height, px);
}

namespace {

// Overwrites bytes in place, low byte first; out must already reach at + bytes.
void PutLittle(std::vector<uint8_t>* out, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) (*out)[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A TIFF directory entry at *at (12 bytes, *at moved past it): an array of
// one short stands in the entry's first two bytes, else the value or offset
// takes four.
void PutTiffEntry(std::vector<uint8_t>* out, size_t* at, uint16_t tag, uint16_t type, uint32_t count,
                  uint32_t value) {
  constexpr uint16_t kShort = 3;
  PutLittle(out, *at, tag, 2);
  PutLittle(out, *at + 2, type, 2);
  PutLittle(out, *at + 4, count, 4);
  // The two bytes after a lone short keep the zeros the buffer was created with.
  PutLittle(out, *at + 8, value, type == kShort && count == 1 ? 2 : 4);
  *at += 12;
}

// One row in PackBits runs: a byte repeated n times (2 to 128) as 1 - n and
// the byte; the bytes between as n - 1 (up to 128 of them) and the bytes.
void PackBitsRow(const uint8_t* row, size_t size, std::vector<uint8_t>* out) {
  constexpr size_t kLongest = 128;
  size_t i = 0;
  while (i < size) {
    size_t run = 1;
    while (i + run < size && run < kLongest && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      // A run of 2 is stored as 0xFF and one of 128 as 0x81.
      out->push_back(static_cast<uint8_t>(1 - int(run)));
      out->push_back(row[i]);
      i += run;
      continue;
    }
    size_t literal = 1;
    // Stops a literal in front of two equal bytes so that the next round packs them as a run: 1 2
    // 3 3 becomes 01 01 02, then FF 03.
    while (i + literal < size && literal < kLongest &&
           !(i + literal + 1 < size && row[i + literal] == row[i + literal + 1]))
      ++literal;
    out->push_back(static_cast<uint8_t>(literal - 1));
    out->insert(out->end(), row + i, row + i + literal);
    i += literal;
  }
}

}  // namespace

// argb must hold width * height colours, as they are read without a bounds check, and rowsPerStrip
// must be at least 1. The pixel data is packed first because the directory needs the strip sizes.
std::vector<uint8_t> Tiff(int width, int height, const std::vector<uint32_t>& argb, int rowsPerStrip,
                          bool packBits) {
  constexpr uint16_t kShort = 3, kLong = 4;
  constexpr uint16_t kNoCompression = 1, kPackBits = 32773;
  constexpr int kEntries = 10;
  // Rounds up: 10 rows at 4 per strip make 3 strips, the last with 2 rows.
  const uint32_t strips = uint32_t((height + rowsPerStrip - 1) / rowsPerStrip);
  // The strips' bytes, one after the other.
  std::vector<uint8_t> data;
  // The end of each strip within data; a strip's size is its end less the one before.
  std::vector<uint32_t> stripEnds;
  std::vector<uint8_t> row(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t px = argb[size_t(y) * size_t(width) + size_t(x)];
      row[size_t(x) * 3] = static_cast<uint8_t>(px >> 16);
      row[size_t(x) * 3 + 1] = static_cast<uint8_t>(px >> 8);
      row[size_t(x) * 3 + 2] = static_cast<uint8_t>(px);
    }
    // Each row is packed on its own, so no run crosses a row's end, as TIFF requires.
    if (packBits) PackBitsRow(row.data(), row.size(), &data);
    else data.insert(data.end(), row.begin(), row.end());
    if ((y + 1) % rowsPerStrip == 0 || y + 1 == height) stripEnds.push_back(uint32_t(data.size()));
  }
  // The directory is a 2-byte count, 12 bytes per entry and a 4-byte link to a next directory,
  // left 0. Here bits = 8 + 2 + 120 + 4 = 134; with 3 strips offsets is 140, counts 152 and pixels
  // 164.
  const uint32_t ifd = 8, bits = ifd + 2 + kEntries * 12 + 4;
  const uint32_t offsets = bits + 6, counts = offsets + 4 * strips, pixels = counts + 4 * strips;
  std::vector<uint8_t> out(pixels);
  out[0] = out[1] = 'I';
  PutLittle(&out, 2, 42, 2);
  PutLittle(&out, 4, ifd, 4);
  PutLittle(&out, ifd, kEntries, 2);
  size_t at = ifd + 2;
  // Arrays of one value stand in their entry; longer ones where they are.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    PutTiffEntry(&out, &at, tag, type, count, value);
  };
  // TIFF wants entries in ascending tag order, and each call appends at the next place, so the
  // order of these calls matters. Adding one means changing kEntries too.
  entry(256, kLong, 1, uint32_t(width));
  entry(257, kLong, 1, uint32_t(height));
  entry(258, kShort, 3, bits);
  entry(259, kShort, 1, packBits ? kPackBits : kNoCompression);
  entry(262, kShort, 1, 2);  // RGB
  // A single strip's offset stands in the entry itself; the space reserved at offsets then stays
  // unused.
  entry(273, kLong, strips, strips == 1 ? pixels : offsets);
  entry(277, kShort, 1, 3);
  entry(278, kLong, 1, uint32_t(rowsPerStrip));
  entry(279, kLong, strips, strips == 1 ? stripEnds[0] : counts);
  entry(284, kShort, 1, 1);  // contiguous samples
  for (int i = 0; i < 3; ++i) PutLittle(&out, bits + 2 * size_t(i), 8, 2);
  for (uint32_t i = 0; strips > 1 && i < strips; ++i) {
    const uint32_t begin = i == 0 ? 0 : stripEnds[i - 1];
    PutLittle(&out, offsets + 4 * size_t(i), pixels + begin, 4);
    PutLittle(&out, counts + 4 * size_t(i), stripEnds[i] - begin, 4);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> OneBlackTileTiff(int width, int height, int side, int samples) {
  constexpr uint16_t kShort = 3, kLong = 4, kPackBits = 32773;
  const int extras = samples - 3;
  // The twelfth entry describes the extra samples and is written only when there are some.
  const int entries = extras > 0 ? 12 : 11;
  // The bits of each sample, then the extra samples' kinds (unspecified).
  const uint32_t ifd = 8, bits = ifd + 2 + uint32_t(entries) * 12 + 4, kinds = bits + 2 * uint32_t(samples);
  const uint32_t pixels = kinds + 2 * uint32_t(std::max(extras, 0)) + 2;
  // Each run covers 128 bytes. With side a multiple of 16 the division is exact: 16 * 16 * 3 / 128
  // = 6 runs, or 12 bytes.
  const uint64_t runs = uint64_t(side) * uint64_t(side) * uint64_t(samples) / 128;
  std::vector<uint8_t> out(pixels);
  out[0] = out[1] = 'I';
  PutLittle(&out, 2, 42, 2);
  PutLittle(&out, 4, ifd, 4);
  PutLittle(&out, ifd, uint32_t(entries), 2);
  size_t at = ifd + 2;
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    PutTiffEntry(&out, &at, tag, type, count, value);
  };
  entry(256, kLong, 1, uint32_t(width));
  entry(257, kLong, 1, uint32_t(height));
  entry(258, kShort, uint32_t(samples), bits);
  entry(259, kShort, 1, kPackBits);
  entry(262, kShort, 1, 2);  // RGB
  entry(277, kShort, 1, uint32_t(samples));
  entry(284, kShort, 1, 1);  // contiguous samples
  entry(322, kLong, 1, uint32_t(side));
  entry(323, kLong, 1, uint32_t(side));
  entry(324, kLong, 1, pixels);
  entry(325, kLong, 1, uint32_t(runs * 2));
  if (extras > 0) entry(338, kShort, uint32_t(extras), extras == 1 ? 0 : kinds);
  for (int i = 0; i < samples; ++i) PutLittle(&out, bits + 2 * size_t(i), 8, 2);
  // The zero fill supplies the second byte of every pair, the black value being repeated; the loop
  // below sets only the run headers.
  out.resize(pixels + size_t(runs) * 2, 0);
  for (size_t i = pixels; i < out.size(); i += 2) out[i] = 0x81;  // the next byte 128 times
  return out;
}

}  // namespace imagefiles
