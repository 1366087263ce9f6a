// The variable store's part of a save file.
#include <algorithm>
#include <cstdint>

#include "gamedata/common_event.h"
#include "gamedata/saves/save_buffer.h"
#include "gamedata/variables/variables.h"
#include "services/game_random.h"
#include "services/resource_budgets.h"

namespace {

// Texts longer than this are saved cut to it.
constexpr int32_t kMaxSavedTextBytes = 32000;
constexpr int32_t kMaxVariableSets = 9999;
// Common-event entries a save may hold: 10,000, or as many common events as
// a game may load. Mended: a game of more than 10,000 common events wrote
// one entry for each and then set every save it wrote aside as damaged.
int32_t MaxCommonEntries() {
  constexpr int64_t kLeastCommonEntries = 10000;
  return static_cast<int32_t>(std::max<int64_t>(kLeastCommonEntries, FormatLimits().commonEvents));
}
constexpr size_t kCommonSlots = 100;
constexpr size_t kCommonStrings = 5;

// Reads an int32 count; negative counts fail without the overrun flag, and
// a count whose items cannot fit in the rest of the file sets it.
bool ReadCount(SaveBuffer& in, int32_t* count, uint64_t minItemWidth, int32_t maximum = INT32_MAX) {
  *count = in.ReadInt32();
  if (in.overrun()) return false;
  in.lastItemWidth = 4;
  if (*count < 0 || *count > maximum) return false;
  return in.CountFits(*count, minItemWidth);
}

bool ReadValues(SaveBuffer& in, std::vector<int32_t>& values, size_t count) {
  if (!in.CountFits(static_cast<int64_t>(count), 4)) return false;
  for (size_t i = 0; i < count; ++i) values[i] = in.ReadInt32();
  in.lastItemWidth = 4;
  return !in.overrun();
}

}  // namespace

bool Game_Variables::WriteSaveData(SaveBuffer& out) {
  out.PutInt32(static_cast<int32_t>(GameRandom(RandomMode::Get)));
  out.PutInt32(static_cast<int32_t>(mapSelfVariables.size()));
  for (const auto& map : mapSelfVariables) {
    out.PutInt32(static_cast<int32_t>(map.size()));
    for (const auto& event : map) {
      const uint8_t slots = static_cast<uint8_t>(event.size() & 0xFF);
      out.PutByte(slots);
      for (size_t i = 0; i < slots; ++i) out.PutInt32(event[i]);
    }
  }
  out.PutInt32(static_cast<int32_t>(variableSets.size()));
  for (const auto& set : variableSets) {
    out.PutInt32(static_cast<int32_t>(set.size()));
    for (int32_t value : set) out.PutInt32(value);
  }
  out.PutInt32(static_cast<int32_t>(stringVariables.size()));
  for (const std::string& text : stringVariables) out.PutText(text, kMaxSavedTextBytes);
  out.PutInt32(static_cast<int32_t>(commonSelfNumbers.size()));
  for (const auto& entry : commonSelfNumbers) {
    const uint8_t slots = static_cast<uint8_t>(entry.size() & 0xFF);
    out.PutByte(slots);
    for (size_t i = 0; i < slots; ++i) out.PutInt32(entry[i]);
  }
  out.PutInt32(static_cast<int32_t>(commonSelfStrings.size()));
  for (const auto& entry : commonSelfStrings) {
    const uint8_t count = static_cast<uint8_t>(entry.size() & 0xFF);
    out.PutByte(count);
    for (size_t i = 0; i < count; ++i) out.PutText(entry[i], kMaxSavedTextBytes);
  }
  return true;
}

bool Game_Variables::ReadSaveData(SaveBuffer& in, bool restoreSeed) {
  // Whatever happens below, kept slot addresses must look again.
  struct SlotNote {
    ~SlotNote() { Game_Variables::NoteSlotsChanged(); }
  } note;
  const bool shortLengths = in.version < 111;
  const uint64_t minTextWidth = shortLengths ? 2 : 4;

  const int32_t state = in.ReadInt32();
  if (in.overrun()) return false;
  if (restoreSeed) GameRandom(RandomMode::Set, static_cast<uint32_t>(state));

  // Mended: the places were made as the file claimed them, 24 bytes a place
  // for each byte of the file (a 64 MB save asked for 1.5 GB). A save holds
  // no more than the running game keeps: map entries below kMaxMapCount and
  // the places of all maps within their budget under the defaults; past
  // them it is damaged (refused without the overrun flag, like a negative
  // count). A stated machine's lower budget refuses none of it.
  int32_t maps = 0;
  if (!ReadCount(in, &maps, 4)) return false;
  if (maps > kMaxMapCount) return false;
  mapSelfVariables.resize(static_cast<size_t>(maps));
  int64_t places = 0;
  for (auto& map : mapSelfVariables) {
    int32_t events = 0;
    if (!ReadCount(in, &events, 1)) return false;
    places += events;
    if (places > FormatLimits().mapSelfEvents) return false;
    map.resize(static_cast<size_t>(events));
    for (auto& event : map) {
      const uint8_t slots = in.ReadByte();
      if (in.overrun()) return false;
      event.resize(slots, 0);
      if (!ReadValues(in, event, slots)) return false;
    }
  }

  int32_t sets = 0;
  if (!ReadCount(in, &sets, 4, kMaxVariableSets)) return false;
  variableSets.resize(static_cast<size_t>(sets));
  for (auto& set : variableSets) {
    int32_t length = 0;
    if (!ReadCount(in, &length, 4)) return false;
    if (set.size() < static_cast<size_t>(length)) set.resize(static_cast<size_t>(length), 0);
    if (!ReadValues(in, set, static_cast<size_t>(length))) return false;
    for (size_t i = static_cast<size_t>(length); i < set.size(); ++i) set[i] = 0;
  }

  int32_t strings = 0;
  if (!ReadCount(in, &strings, minTextWidth)) return false;
  if (stringVariables.size() < static_cast<size_t>(strings)) stringVariables.resize(static_cast<size_t>(strings));
  for (size_t i = 0; i < static_cast<size_t>(strings); ++i) {
    std::string text = in.ReadSavedText(shortLengths);
    if (in.overrun()) return false;
    stringVariables[i] = std::move(text);
  }
  for (size_t i = static_cast<size_t>(strings); i < stringVariables.size(); ++i) stringVariables[i].clear();

  const size_t loaded = g_CommonEvents.size();
  int32_t commons = 0;
  if (!ReadCount(in, &commons, 1, MaxCommonEntries())) return false;
  if (static_cast<size_t>(commons) < loaded) {
    commonSelfNumbers.resize(loaded);
    for (size_t i = static_cast<size_t>(commons); i < loaded; ++i) commonSelfNumbers[i].resize(kCommonSlots, 0);
  } else {
    commonSelfNumbers.resize(static_cast<size_t>(commons));
  }
  for (size_t c = 0; c < static_cast<size_t>(commons); ++c) {
    const uint8_t slots = in.ReadByte();
    if (in.overrun()) return false;
    commonSelfNumbers[c].resize(slots, 0);
    if (!ReadValues(in, commonSelfNumbers[c], slots)) return false;
  }

  int32_t commonTexts = 0;
  if (!ReadCount(in, &commonTexts, 1, MaxCommonEntries())) return false;
  if (static_cast<size_t>(commonTexts) < loaded) {
    commonSelfStrings.resize(loaded);
    for (size_t i = static_cast<size_t>(commonTexts); i < loaded; ++i) commonSelfStrings[i].resize(kCommonStrings);
  } else {
    commonSelfStrings.resize(static_cast<size_t>(commonTexts));
  }
  for (size_t c = 0; c < static_cast<size_t>(commonTexts); ++c) {
    const uint8_t count = in.ReadByte();
    if (in.overrun()) return false;
    if (!in.CountFits(count, minTextWidth)) return false;
    commonSelfStrings[c].resize(count);
    for (size_t i = 0; i < count; ++i) {
      std::string text = in.ReadSavedText(shortLengths);
      if (in.overrun()) return false;
      commonSelfStrings[c][i] = std::move(text);
    }
  }
  return true;
}
