// Shared set-up of the data-file fuzz targets: headless message boxes, the
// seeds in every header form, and a clean state after each input.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gamedata/data_file.h"
#include "platform/system.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/game_file_writer.h"

// libFuzzer stops an input that holds more than 2 GB, and the map reader sizes
// its layers by the free memory: the targets state a 512 MB machine.
inline void FuzzStartHeadless() {
  setenv("RUNNER_HEADLESS", "1", 1);
  setenv("RUNNER_MEMORY_MB", "512", 1);
}

// The header options of the seeds: every form, code page and UTF-8.
inline std::vector<gamefiles::HeaderOptions> FuzzSeedHeaders() {
  std::vector<gamefiles::HeaderOptions> out;
  const HeaderForm forms[] = {HeaderForm::Plain, HeaderForm::Extended, HeaderForm::Scrambled};
  for (HeaderForm form : forms) {
    for (bool utf8 : {false, true}) {
      gamefiles::HeaderOptions h;
      h.form = form;
      h.utf8 = utf8;
      h.seeds = form == HeaderForm::Plain ? std::array<uint8_t, 3>{0, 0, 0} : std::array<uint8_t, 3>{17, 99, 3};
      out.push_back(h);
    }
  }
  return out;
}

inline void FuzzLoadBuffer(const uint8_t* data, size_t size) {
  g_DataFileBuffer.Reset(std::vector<uint8_t>(data, data + size));
  g_DataFileBuffer.textIsUtf8 = 0;
}

inline void FuzzCleanUp() {
  g_DataFileBuffer.Release();
  Platform::ClearRecordedMessageBoxes();
  ClearRecordedErrorReports();
  ClearFatalShutdownRequest();
}
