// Reading game files from a 50 MiB archive of mixed members (stored, LZ,
// Huffman, both; file mode and preloaded) next to reading the same files
// loose. BM_ArchiveOverLoose reports the ratio archive time / loose time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/archive_reader.h"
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

size_t ReadPacked(bool preload) {
  const Fixture& f = Files();
  SetArchiveLookup(1);
  if (preload) PreloadArchive(f.root + "packed/Data.zarn", 0);
  size_t bytes = ReadAll(f.root + "packed/Data/");
  if (preload) ReleaseArchive(f.root + "packed/Data.zarn");
  CloseIdleArchives(true);
  SetArchiveLookup(0);
  return bytes;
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
  for (auto _ : state) benchmark::DoNotOptimize(ReadPacked(preload));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Files().totalBytes));
  state.SetLabel(preload ? "preloaded" : "file mode");
}
BENCHMARK(BM_ReadArchive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both in one run, timed each, reported as archive time / loose time.
void BM_ArchiveOverLoose(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  double archive = 0, loose = 0;
  Files();
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(ReadPacked(false));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(ReadLoose());
    auto t2 = Clock::now();
    archive += std::chrono::duration<double>(t1 - t0).count();
    loose += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["archive_over_loose"] = loose > 0 ? archive / loose : 0;
}
BENCHMARK(BM_ArchiveOverLoose)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
