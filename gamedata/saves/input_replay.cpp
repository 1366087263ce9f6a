/*
 * Records the input of each frame as run-length coded entries in two parallel arrays, counts and
 * values, plays them back one frame per call and stores them in a save. RecordFrame keeps the
 * growing run outside the arrays, in runWord and runCount, until the word changes or the run is
 * full. PlayStep walks the entries from position and counts the runs down in place, so playing the
 * data a second time needs a fresh copy. Seed-check entries let it report that the random
 * generator no longer matches the recording.
 */
#include "gamedata/saves/input_replay.h"

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/data_file.h"
#include "services/error_report.h"
#include "services/game_random.h"

InputReplay g_InputReplay{InputReplay::DeferredSeed{}};
uint8_t g_ReplayActive = 0;
uint8_t g_ReplayEnded = 0;

namespace {

bool g_reporting = false;

void ReportThroughErrorBox(const char* line) { ShowErrorBox(true, line, "", ""); }

ReplayReportFunction g_reportFunction = ReportThroughErrorBox;

// Shows a report of the playback; polls made while it is shown read the live
// devices instead of stepping the replay again.
void Report(const std::string& line) {
  // The old value is put back rather than false, so a report raised inside another does not end
  // the outer one's protection early.
  const bool wasReporting = g_reporting;
  g_reporting = true;
  g_reportFunction(line.c_str());
  g_reporting = wasReporting;
}

}  // namespace

void SetReplayReportFunction(ReplayReportFunction function) {
  g_reportFunction = function ? function : ReportThroughErrorBox;
}

bool InputReplay::Reporting() { return g_reporting; }

InputReplay::InputReplay() {
  FlushRun();
  counts.push_back(kReplaySeedRecord);
  values.push_back(static_cast<int32_t>(GameRandom(RandomMode::Get)));
}

InputReplay::InputReplay(DeferredSeed) {
  counts.push_back(kReplaySeedRecord);
  values.push_back(0);
}

void InputReplay::FlushRun() {
  if (runCount != 0) {
    counts.push_back(static_cast<uint8_t>(runCount));
    values.push_back(runWord);
  }
  runWord = 0;
  runCount = 0;
}

void InputReplay::RecordFrame(InputWord word) {
  // Fills in a deferred seed. Once the value is non-zero or a run has been appended, this test
  // fails and the seed stays fixed.
  if (counts.size() == 1 && counts[0] == kReplaySeedRecord && values[0] == 0)
    values[0] = static_cast<int32_t>(GameRandom(RandomMode::Get));
  if (word == runWord) {
    ++runCount;
    // A full run is appended at once while runWord stays: 500 frames of one word give two entries
    // of 240 and leave runCount at 20. The limit also keeps run lengths clear of the 250 and 251
    // that mark seed entries.
    if (runCount >= kReplayMaxRun) {
      counts.push_back(kReplayMaxRun);
      values.push_back(runWord);
      runCount = 0;
    }
    return;
  }
  // runCount can be 0 here, for instance right after a full run; an entry with count 0 would read
  // as used up.
  if (runCount != 0) {
    counts.push_back(static_cast<uint8_t>(runCount));
    values.push_back(runWord);
  }
  runWord = word;
  runCount = 1;
}

void InputReplay::PlayStep(uint8_t& up, uint8_t& down, uint8_t& left, uint8_t& right, uint8_t& decide,
                           uint8_t& cancel, uint8_t& sub, uint8_t& extra) {
  up = down = left = right = decide = cancel = sub = extra = 0;
  const int32_t entries = static_cast<int32_t>(counts.size());
  while (position >= 0 && position < entries) {
    const size_t i = static_cast<size_t>(position);
    const uint8_t count = counts[i];
    if (count >= 1 && count <= kReplayMaxRun) {
      const int32_t word = values[i];
      if (word != 0) {
        up = (word & kInputUp) ? 1 : 0;
        down = (word & kInputDown) ? 1 : 0;
        left = (word & kInputLeft) ? 1 : 0;
        right = (word & kInputRight) ? 1 : 0;
        decide = (word & kInputDecide) ? 1 : 0;
        cancel = (word & kInputCancel) ? 1 : 0;
        sub = (word & kInputSub) ? 1 : 0;
        extra = (word & kInputExtra) ? 1 : 0;
      }
      // position stays on the entry while its count falls: a run of 3 serves three calls, and the
      // fourth finds 0 and moves on to the next entry.
      counts[i] = static_cast<uint8_t>(count - 1);
      ++framesPlayed;
      return;
    }
    // Seed checks among the first ten entries are passed over without comparing. A mismatch is
    // only reported; playback goes on.
    if (count == kReplaySeedCheck && position >= 10) {
      const uint32_t now = GameRandom(RandomMode::Get);
      if (static_cast<int32_t>(now) != values[i]) {
        Report(FormatCatalogText(TranslateText("乱数シードが違います 保存=%d 現在=%d"), values[i],
                                 static_cast<int32_t>(now)));
      }
    }
    ++position;
  }
  Report(TranslateText("リプレイデータが終了しました"));
  g_ReplayEnded = 1;
  ++framesPlayed;
}

void InputReplay::WriteSaveData(std::vector<uint8_t>& out, bool withReplay) const {
  if (!withReplay) {
    out.push_back(0);
    return;
  }
  out.push_back(1);
  auto put32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  // The method is const, so the unfinished run is written as an extra entry without being
  // appended, and it must be included in the entry count.
  const size_t pending = runCount != 0 ? 1 : 0;
  put32(static_cast<uint32_t>(counts.size() + pending));
  auto entry = [&](uint8_t count, int32_t value) {
    out.push_back(count);
    // The count byte tells the reader how wide the value is, so ReadSaveData must use the same
    // threshold. A run of 3 frames with word 0x11 becomes the two bytes 3 and 17; a seed entry
    // takes five.
    if (count < kReplaySeedRecord) {
      out.push_back(static_cast<uint8_t>(value));
    } else {
      put32(static_cast<uint32_t>(value));
    }
  };
  for (size_t i = 0; i < counts.size(); ++i) entry(counts[i], values[i]);
  if (pending) entry(static_cast<uint8_t>(runCount), runWord);
}

bool InputReplay::ReadSaveData(ByteReader& in) {
  if (!in.Need(1)) return false;
  if (in.ReadByte() != 1) return true;
  if (!in.Need(4)) return false;
  const uint32_t n = static_cast<uint32_t>(in.ReadInt32());
  // Every entry takes two bytes at least: a count the rest cannot hold is damage.
  if (static_cast<uint64_t>(n) * 2 > in.Remaining()) {
    in.MarkDamaged();
    return false;
  }
  // Both arrays get their full size first, so they stay equally long if a later read fails.
  counts.assign(n, 0);
  values.assign(n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    if (!in.Need(1)) return false;
    const uint8_t count = in.ReadByte();
    counts[i] = count;
    if (count < kReplaySeedRecord) {
      if (!in.Need(1)) return false;
      values[i] = in.ReadByte();
    } else {
      if (!in.Need(4)) return false;
      values[i] = in.ReadInt32();
    }
  }
  return true;
}
