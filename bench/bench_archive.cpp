// Reading game files from a 50 MiB archive of mixed members (stored, LZ,
// Huffman, both; file mode and preloaded) next to reading the same files
// loose; BM_ArchiveOverLoose reports the ratio archive time / loose time.
// BM_PreloadArchive: the start-up's preload of the whole archive alone.
// Each decoding stage (LZ, Huffman, key) alone, against memcpy of its output.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/archive/archive_reader.h"
#include "platform/files.h"
#include "tests/support/archive_writer.h"

namespace {

struct Fixture {
  std::string root;  // ends with "/"
  std::vector<std::string> names;
  size_t totalBytes = 0;
};

std::vector<uint8_t> MemberBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed;
  static const char kWords[] = "the hero takes the sword of legend from the king; ";
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // Mostly text with some noise, as scripts, maps and databases are.
    out[i] = (x >> 28) < 3 ? static_cast<uint8_t>(x >> 20) : static_cast<uint8_t>(kWords[(i + (x >> 30)) % 50]);
  }
  return out;
}

const Fixture& Files() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_archive_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) std::abort();
    f->root = std::string(buffer.data()) + "/";
    static std::string removeAtExit = f->root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    std::vector<archivefiles::Member> members;
    const archivefiles::Stage stages[] = {archivefiles::Stage::Stored, archivefiles::Stage::Lz,
                                          archivefiles::Stage::Huffman, archivefiles::Stage::LzHuffman};
    const size_t sizes[] = {1024, 20000, 150000, 900000, 3000000};
    size_t total = 0;
    for (int i = 0; total < (50u << 20); ++i) {
      size_t size = sizes[static_cast<size_t>(i) % 5];
      std::string name = "Folder" + std::to_string(i % 7) + "/File" + std::to_string(i) + ".dat";
      members.push_back({name, MemberBytes(size, static_cast<uint32_t>(i)), stages[static_cast<size_t>(i) % 4]});
      archivefiles::WriteFile(f->root + "loose/Data/" + name, members.back().bytes);
      f->names.push_back(name);
      total += size;
    }
    f->totalBytes = total;
    archivefiles::ArchiveOptions options;
    archivefiles::WriteFile(f->root + "packed/Data.zarn", archivefiles::BuildArchive(members, options));
    Platform::InvalidateFolderCache();
    SetArchiveExtension("zarn");
    return f;
  }();
  return *fixture;
}

size_t ReadAll(const std::string& folder) {
  const Fixture& f = Files();
  std::vector<uint8_t> buffer;
  size_t bytes = 0;
  for (const std::string& name : f.names) {
    std::string path = folder + name;
    int64_t size = Platform::QueryFileSize(path);
    Platform::Handle h = Platform::OpenReadFile(path);
    if (h == Platform::kNoHandle || size < 0) std::abort();
    buffer.resize(static_cast<size_t>(size));
    bytes += static_cast<size_t>(Platform::ReadFileBytes(buffer.data(), size, h));
    Platform::ReleaseHandle(h);
    benchmark::DoNotOptimize(buffer.data());
  }
  return bytes;
}

// Reads every file from the archive; preloaded: from the archive read into
// memory beforehand (the start-up does that once, outside this timing).
size_t ReadPacked(bool preload) {
  const Fixture& f = Files();
  SetArchiveLookup(1);
  size_t bytes = ReadAll(f.root + "packed/Data/");
  if (!preload) CloseIdleArchives(true);
  SetArchiveLookup(0);
  return bytes;
}

void Preload(bool preload) {
  if (preload && PreloadArchive(Files().root + "packed/Data.zarn", 0) != 0) std::abort();
}

void Unload(bool preload) {
  if (preload) ReleaseArchive(Files().root + "packed/Data.zarn");
  CloseIdleArchives(true);
}

size_t ReadLoose() {
  SetArchiveLookup(0);
  return ReadAll(Files().root + "loose/Data/");
}

void BM_ReadLoose(benchmark::State& state) {
  Files();  // made once, outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(ReadLoose());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Files().totalBytes));
}
BENCHMARK(BM_ReadLoose)->Unit(benchmark::kMillisecond);

void BM_ReadArchive(benchmark::State& state) {
  const bool preload = state.range(0) != 0;
  Files();
  Preload(preload);
  for (auto _ : state) benchmark::DoNotOptimize(ReadPacked(preload));
  Unload(preload);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Files().totalBytes));
  state.SetLabel(preload ? "preloaded" : "file mode");
}
BENCHMARK(BM_ReadArchive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PreloadArchive(benchmark::State& state) {
  Files();
  for (auto _ : state) {
    Preload(true);
    Unload(true);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(Files().root + "packed/Data.zarn")));
}
BENCHMARK(BM_PreloadArchive)->Unit(benchmark::kMillisecond);

// Both in one run, timed each, reported as archive time / loose time.
void BM_ArchiveOverLoose(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const bool preload = state.range(0) != 0;
  double archive = 0, loose = 0;
  Files();
  Preload(preload);
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(ReadPacked(preload));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(ReadLoose());
    auto t2 = Clock::now();
    archive += std::chrono::duration<double>(t1 - t0).count();
    loose += std::chrono::duration<double>(t2 - t1).count();
  }
  Unload(preload);
  state.counters["archive_over_loose"] = loose > 0 ? archive / loose : 0;
  state.SetLabel(preload ? "preloaded" : "file mode");
}
BENCHMARK(BM_ArchiveOverLoose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The decoding stages alone, each against memcpy of its output ----

// Game-like member contents: 0 text (scripts, databases, messages: words
// and numbers on lines), 1 a busy map layer (32-bit tile numbers, short
// runs, rows like the row above, a changed tile every few cells), 2 noisy
// text (the archive fixture's members, which hardly compress), 3 a map of
// three layers as editors make them (ground in areas of one tile, upper
// layers mostly empty).
std::vector<uint8_t> StageInput(int kind, size_t n) {
  if (kind == 2) return MemberBytes(n, 7);
  std::vector<uint8_t> out(n);
  uint32_t x = 99;
  if (kind == 3) {
    const size_t width = 100, cells = n / 4, layerCells = cells / 3;
    for (size_t c = 0; c < cells; ++c) {
      x = x * 1664525u + 1013904223u;
      const size_t layer = c / std::max<size_t>(layerCells, 1), cell = c % std::max<size_t>(layerCells, 1);
      const size_t area = (cell / width / 9) * 31 + (cell % width) / 13;  // areas of 13 x 9 cells
      uint32_t tile = 0;
      if (layer == 0) {
        tile = 100000 + static_cast<uint32_t>((area * 7) % 40) * 8;
      } else if ((x >> 26) == 0) {
        tile = 100000 + (x >> 8) % 400;  // a scattered object
      }
      archive::Put32(out.data() + 4 * c, tile);
    }
    return out;
  }
  if (kind == 0) {
    static const char* const kWords[] = {"the", "hero", "takes", "sword", "of", "legend", "from", "king", "and",
                                         "walks", "to", "village", "where", "old", "man", "says", "hello", "potion",
                                         "HP", "MP", "gold", "\\cself[10]", "\\v[3]", "quest", "castle", "door"};
    size_t i = 0;
    while (i < n) {
      x = x * 1664525u + 1013904223u;
      std::string piece = (x >> 28) == 0 ? std::to_string((x >> 8) % 1000) : kWords[(x >> 16) % 26];
      piece += (x >> 24) % 11 == 0 ? "\r\n" : " ";
      for (char c : piece) {
        if (i < n) out[i++] = static_cast<uint8_t>(c);
      }
    }
    return out;
  }
  const size_t rowBytes = 4 * 64;
  for (size_t i = 0; i + 4 <= n; i += 4) {
    x = x * 1664525u + 1013904223u;
    const size_t cell = i / 4;
    uint32_t tile;
    if (i >= rowBytes && (x >> 29) != 0) {
      tile = archive::Get32(out.data() + i - rowBytes);  // like the row above
    } else {
      tile = (cell / 7) % 3 == 0 ? 0 : 100000 + ((cell / 5) % 12) * 8 + (x >> 30);
    }
    archive::Put32(out.data() + i, tile);
  }
  return out;
}

const char* const kStageInputNames[] = {"text", "busy map layer", "noisy text", "map"};

// Times `decode` (manual time) and a memcpy of the same output, reporting
// the output rate and decode time / memcpy time.
template <typename Decode>
void RunStage(benchmark::State& state, size_t outputBytes, Decode decode) {
  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t> from(outputBytes, 1), to(outputBytes);
  double stage = 0, copy = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    decode();
    auto t1 = Clock::now();
    std::memcpy(to.data(), from.data(), outputBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    stage += seconds;
    copy += std::chrono::duration<double>(t2 - t1).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(outputBytes));
  state.counters["over_memcpy"] = copy > 0 ? stage / copy : 0;
}

void BM_LzStage(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::vector<uint8_t> data = StageInput(kind, static_cast<size_t>(state.range(1)));
  const std::vector<uint8_t> stream = archivefiles::LzEncode(data);
  std::vector<uint8_t> out;
  RunStage(state, data.size(), [&] {
    if (!archive::LzDecode(stream.data(), stream.size(), &out, data.size())) std::abort();
    benchmark::DoNotOptimize(out.data());
  });
  if (out != data) std::abort();
  state.SetLabel(std::string(kStageInputNames[kind]) + ", ratio " +
                 std::to_string(static_cast<double>(data.size()) / static_cast<double>(stream.size())).substr(0, 4));
}
BENCHMARK(BM_LzStage)->ArgsProduct({{0, 1, 2, 3}, {4096, 1 << 20}})->UseManualTime()->Unit(benchmark::kMicrosecond);

// The Huffman stage over raw contents (Huffman-only members) and over LZ
// streams (members with both stages).
void BM_HuffmanStage(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  std::vector<uint8_t> data = StageInput(kind % 4, static_cast<size_t>(state.range(1)));
  if (kind >= 4) data = archivefiles::LzEncode(data);
  const std::vector<uint8_t> block = archivefiles::HuffmanEncode(data);
  std::vector<uint8_t> out;
  RunStage(state, data.size(), [&] {
    if (!archive::HuffmanDecode(block.data(), block.size(), &out, data.size())) std::abort();
    benchmark::DoNotOptimize(out.data());
  });
  if (out != data) std::abort();
  state.SetLabel(std::string(kStageInputNames[kind % 4]) + (kind >= 4 ? " as LZ stream" : ""));
}
BENCHMARK(BM_HuffmanStage)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {4096, 1 << 20}})->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_KeyStage(benchmark::State& state) {
  std::vector<uint8_t> data = StageInput(0, static_cast<size_t>(state.range(0)));
  const archive::ArchiveKey key = archive::DeriveArchiveKey("Bench-Key-String");
  uint64_t phase = 3;
  RunStage(state, data.size(), [&] {
    archive::ApplyArchiveKey(data.data(), data.size(), phase++, key);
    benchmark::DoNotOptimize(data.data());
  });
}
BENCHMARK(BM_KeyStage)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
