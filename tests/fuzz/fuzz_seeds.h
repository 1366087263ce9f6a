// Seeds for the fuzz targets. Each target defines LLVMFuzzerInitialize and
// calls WriteSeedsIfAsked with inputs made by the test-side writer; when
// RUNNER_FUZZ_WRITE_SEEDS names a folder (scripts/test sets it), the seeds are
// written there as files and the program exits, so the bounded fuzz run starts
// from valid files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline void WriteSeedsIfAsked(const std::vector<std::vector<uint8_t>>& seeds) {
  const char* folder = std::getenv("RUNNER_FUZZ_WRITE_SEEDS");
  if (!folder || !*folder) return;
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = std::string(folder) + "/seed" + std::to_string(i);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      if (!seeds[i].empty()) std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
      std::fclose(f);
    }
  }
  std::exit(0);
}
