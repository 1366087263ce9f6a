// The system-state part of a save file: writer, reader of every format
// version from 96 on, and its registration as the owner of the part.
#include "presentation/system_state_save.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/ui_language.h"
#include "gamedata/database/database.h"
#include "gamedata/event_command.h"
#include "gamedata/saves/save_buffer.h"
#include "gamedata/saves/save_snapshot.h"
#include "input/input_manager.h"
#include "platform/input.h"
#include "presentation/system_state.h"

namespace {

// System-variable slots the part stores that nothing else names.
constexpr int32_t kSysFollowerSlotFirst = 87;
constexpr int32_t kFollowerSlotCount = 5;
constexpr int32_t kSysPartyExtraGraphic = 36;
constexpr int32_t kSysFollowerSpacing = 37;
// Music rows of the System Database (type 1) and background sounds (type 2).
constexpr int32_t kBgmType = 1, kBgsType = 2;
// The last rows of a sound type hold the sounds started by file name.
constexpr int32_t kFileSoundRows = 10;
// bgmId/bgsId stored for a sound started by file name.
constexpr int32_t kSoundByFileName = -3;
// Smallest stored text (its length field) and list entry.
constexpr uint64_t kMinLongText = 4;
constexpr uint64_t kMinListNumber = 4;

// First format versions holding each later item.
constexpr int16_t kV97 = 97, kV98 = 98, kV100 = 100, kV101 = 101, kV102 = 102, kV103 = 103, kV104 = 104,
                  kV106 = 106, kV108 = 108, kV109 = 109, kV110 = 110, kV119 = 119, kV121 = 121, kV122 = 122,
                  kV124 = 124, kV126 = 126, kV128 = 128, kV129 = 129, kV130 = 130, kV131 = 131, kV132 = 132,
                  kV134 = 134, kV136 = 136, kV137 = 137, kV138 = 138, kV141 = 141, kV142 = 142;

// The system variables stored as int32 in the fixed head, in order.
constexpr int32_t kHeadValuesA[] = {0, 1, 2, 3, 4, 17, 18, 19, 7};
constexpr int32_t kHeadValuesB[] = {8, 66, 67, 68, 61, 62, 63, 64, 65};

// The stored number of a playing sound: -3 when it plays from one of the
// rows that sounds started by file name take (the frame step rebuilds it
// from the file name after a load). Only a real row counts: with fewer
// than ten rows of the type there is no such row, and "no music" (-1) was
// saved as music by file name.
int32_t StoredSoundId(int32_t id, int32_t type) {
  const int32_t rows = g_SystemDatabase.TypeCount() > type ? g_SystemDatabase.DataCount(type) : -1;
  const int32_t firstFileRow = rows - kFileSoundRows;
  return firstFileRow >= 0 && id >= firstFileRow ? kSoundByFileName : id;
}

void PutValues(SaveBuffer& out, const Game_SystemState& s, const int32_t* slots, size_t count) {
  for (size_t i = 0; i < count; ++i) out.PutInt32(s.Value(slots[i]));
}

void PutStage(SaveBuffer& out, const ScreenEffectStage& st, bool targets) {
  for (int32_t v : targets ? st.filterTarget : st.filterStart) out.PutInt32(v);
  out.PutInt32(targets ? st.blurTarget : st.blurStart);
  out.PutInt32(targets ? st.filterRemaining : st.filterTotal);
  out.PutInt32(targets ? st.blurRemaining : st.blurTotal);
}

// Reads items one at a time; a failed item sets the overrun flag, leaves
// its target and the cursor as they were, and every later item fails too.
class PartReader {
 public:
  explicit PartReader(SaveBuffer& in) : in_(in) {}
  bool I32(int32_t& target) {
    if (!in_.Need(4)) return false;
    target = in_.ReadInt32();
    return true;
  }
  bool I16(int16_t& target) {
    if (!in_.Need(2)) return false;
    target = in_.ReadInt16();
    return true;
  }
  bool I16Value(int32_t& target) {
    int16_t v = 0;
    if (!I16(v)) return false;
    target = v;
    return true;
  }
  bool Byte(uint8_t& target) {
    if (!in_.Need(1)) return false;
    target = in_.ReadByte();
    return true;
  }
  bool ByteValue(int32_t& target) {
    uint8_t v = 0;
    if (!Byte(v)) return false;
    target = v;
    return true;
  }
  bool Skip(uint64_t n) { return in_.Skip(n); }
  // A text with a 16-bit (short) or 32-bit length; the cursor stays at the
  // length field when the text does not fit.
  bool Text(std::string& target, bool shortLength, bool upgradeMarkers) {
    const int32_t start = in_.position;
    std::string text = upgradeMarkers ? in_.ReadSavedText(shortLength) : in_.ReadSavedPlainText(shortLength);
    if (in_.overrun()) {
      in_.position = start;
      return false;
    }
    target = std::move(text);
    return true;
  }
  // An int32 count of entries of at least minWidth bytes each, checked
  // against the bytes left before anything is sized by it.
  bool Count(int32_t& count, uint64_t minWidth) {
    const int32_t start = in_.position;
    if (!I32(count)) return false;
    if (!in_.CountFits(count, minWidth)) {
      in_.position = start;
      return false;
    }
    return true;
  }
  SaveBuffer& in() { return in_; }

 private:
  SaveBuffer& in_;
};

bool ReadValues(PartReader& r, Game_SystemState& s, const int32_t* slots, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!r.I32(s.Value(slots[i]))) return false;
  }
  return true;
}

bool ReadTone3(PartReader& r, std::array<int16_t, 3>& rgb) { return r.I16(rgb[0]) && r.I16(rgb[1]) && r.I16(rgb[2]); }

bool ReadStage(PartReader& r, ScreenEffectStage& st, bool targets) {
  for (int32_t& v : targets ? st.filterTarget : st.filterStart) {
    if (!r.I32(v)) return false;
  }
  return r.I32(targets ? st.blurTarget : st.blurStart) && r.I32(targets ? st.filterRemaining : st.filterTotal) &&
         r.I32(targets ? st.blurRemaining : st.blurTotal);
}

// A list of long texts: the stored count of entries, then each entry. A
// snapshot's read counts the list on its meter before it is made (a text
// stored in 4 bytes is a 32-B string).
// A saved list of texts; those past `kept` are read and dropped.
bool ReadTextList(PartReader& r, std::vector<std::string>& read, size_t kept = SIZE_MAX) {
  int32_t count = 0;
  if (!r.Count(count, kMinLongText)) return false;
  const size_t held = std::min(static_cast<size_t>(count), kept);
  if (!ChargeCommandBytes(HeapBlockBytes(static_cast<uint64_t>(held) * sizeof(std::string)))) {
    r.in().SetOverrun();
    return false;
  }
  read.assign(held, std::string());
  for (std::string& text : read) {
    if (!r.Text(text, false, false)) return false;
  }
  std::string dropped;
  for (size_t i = held; i < static_cast<size_t>(count); ++i) {
    if (!r.Text(dropped, false, false)) return false;
  }
  return true;
}

// A saved list overwrites the first entries of the running one; entries
// past its count keep their values (the stored games' rule). A list of
// fixed size keeps only what fits.
template <typename List, typename Entries>
void OverwriteLeadingEntries(List& list, const Entries& saved) {
  for (size_t i = 0; i < saved.size() && i < list.size(); ++i) list[i] = saved[i];
}

bool ReadHead(PartReader& r, Game_SystemState& s) {
  const int16_t version = r.in().version;
  int32_t ignored = 0;
  if (!(r.Byte(s.reservedBytes[0]) && r.Byte(s.reservedBytes[1]) && r.I32(s.Value(kSysPlayTimeSeconds)) &&
        r.I32(s.reservedNumber) && r.I32(s.bgmId) && r.I32(s.bgsId)))
    return false;
  // The draw ratio and the frame-skip level stay those in force.
  if (!(r.I32(ignored) && r.I32(ignored))) return false;
  if (!ReadValues(r, s, kHeadValuesA, std::size(kHeadValuesA))) return false;
  if (!(ReadTone3(r, s.tone.current) && ReadTone3(r, s.tone.target) && ReadTone3(r, s.tone.start) &&
        r.I16(s.tone.remaining) && r.I16(s.tone.total)))
    return false;
  if (!(ReadTone3(r, s.flashColor) && r.I16(s.flashFrames) && r.I16(s.flashTotal))) return false;
  if (!ReadValues(r, s, kHeadValuesB, std::size(kHeadValuesB))) return false;
  if (!(r.Byte(s.autoMoveDuringEvents) && r.I16Value(s.Value(kSysPartyExtraGraphic)) && r.I32(s.Value(15)) &&
        r.I32(s.Value(16)) && r.I16Value(s.Value(kSysMessageGeometryWidth)) &&
        r.I16Value(s.Value(kSysMessageGeometryHeight)) && r.I16Value(s.Value(kSysTextInputX)) &&
        r.I16Value(s.Value(kSysTextInputY)) && r.I32(s.Value(kSysMessageSpeed)) &&
        r.I32(s.Value(kSysMessageSetting11)) && r.I32(s.Value(kSysMessageSetting10)) &&
        r.ByteValue(s.Value(kSysChoiceSetting))))
    return false;
  // Files up to version 96 hold one more number here.
  if (version < kV97 && !r.Skip(4)) return false;
  if (!r.I32(s.scrollLocked)) return false;
  if (version >= kV98 && !(r.I32(s.Value(21)) && r.I32(s.Value(73)))) return false;
  if (version >= kV100 && !(r.I32(s.transitionType) && r.I32(s.transitionFrames) && r.Byte(s.transitionHold)))
    return false;
  return true;
}

bool ReadFollowerSlots(PartReader& r, Game_SystemState& s) {
  int32_t count = 0;
  if (!r.Count(count, kMinListNumber)) return false;
  std::vector<int32_t> slots(static_cast<size_t>(count));
  for (int32_t& slot : slots) {
    if (!r.I32(slot)) return false;
  }
  // The five follower selectors (system variables 87..91): a shorter saved
  // list leaves the rest as they are; no follower reads a sixth.
  for (int32_t i = 0; i < kFollowerSlotCount && i < count; ++i)
    s.Value(kSysFollowerSlotFirst + i) = slots[static_cast<size_t>(i)];
  return true;
}

bool ReadFaceRequests(PartReader& r, Game_SystemState& s) {
  std::vector<std::string> faces;
  if (!ReadTextList(r, faces)) return false;
  OverwriteLeadingEntries(s.variables.faceNames, faces);
  return true;
}

bool ReadPartyStrings(PartReader& r, Game_SystemState& s, bool live) {
  std::vector<std::string> party;
  // The running game keeps only the texts the restore-party line reads, and
  // a save it writes holds those. Mended: the list grew to the saved count,
  // counted nowhere (a save of 8 million texts held ~256 MB) and copied
  // whole at every restore. A save's snapshot keeps its whole list, counted
  // by the snapshots' budget, so a file written back from it keeps it too.
  if (!ReadTextList(r, party, live ? kPartyTexts : SIZE_MAX)) return false;
  // The party list grows to a longer saved count.
  if (s.partyStrings.size() < party.size()) s.partyStrings.resize(party.size());
  OverwriteLeadingEntries(s.partyStrings, party);
  return true;
}

bool ReadLater(PartReader& r, Game_SystemState& s, bool live) {
  const int16_t v = r.in().version;
  SystemVariableRecord& rec = s.variables;
  if (v < kV100) return true;
  if (!ReadPartyStrings(r, s, live) || !ReadFollowerSlots(r, s)) return false;
  if (!(r.I32(s.Value(22)) && r.I32(s.panoramaParallax) && r.I32(s.fogParallax) && r.I32(s.Value(59)) &&
        r.I32(s.Value(60))))
    return false;
  if (v < kV101) return true;
  for (size_t key = 0; key < rec.keyboardKeys.size(); ++key) {
    int32_t pad = 0;
    if (!r.I32(rec.keyboardKeys[key]) || !r.I32(pad)) return false;
    rec.padButtons[key] = static_cast<uint32_t>(pad);
  }
  if (v < kV102) return true;
  if (!r.I16Value(s.Value(kSysFollowerSpacing))) return false;
  if (v < kV103) return true;
  if (!r.Text(rec.messageTextSettings[0], true, false) || !r.Text(rec.messageTextSettings[1], true, false))
    return false;
  if (v < kV104) return true;
  if (!r.I32(s.Value(kSysFrameCounter))) return false;
  if (v < kV106) return true;
  if (!(r.I32(s.Value(kSysBgmVolumePercent)) && r.I32(s.Value(kSysBgsVolumePercent)) &&
        r.I32(s.Value(kSysSeVolumePercent))))
    return false;
  if (v < kV108) return true;
  if (!r.Text(rec.bgmFile, true, false)) return false;
  for (int32_t& x : s.bgmSettings) {
    if (!r.I32(x)) return false;
  }
  if (!r.Text(rec.bgsFile, true, false)) return false;
  for (int32_t& x : s.bgsSettings) {
    if (!r.I32(x)) return false;
  }
  if (v < kV109) return true;
  if (!(r.Text(rec.panoramaFile, true, true) && r.Text(rec.fogFile, true, true) &&
        r.ByteValue(s.Value(kSysMouseCursorVisible))))
    return false;
  if (live) Platform::SetCursorVisible(s.MouseCursorVisible());
  if (v < kV110) return true;
  if (!r.Byte(s.followersActive)) return false;
  if (v < kV119) return true;
  if (!(r.Text(s.reservedTexts[0], true, true) && r.Text(s.reservedTexts[2], true, true) &&
        r.Text(s.reservedTexts[1], true, true)))
    return false;
  struct Gate {
    int16_t version;
    int32_t slot;
  };
  static constexpr Gate kSingles[] = {{kV121, kSysCharacterDrawing49}, {kV122, kSysTextInputStyle},
                                      {kV124, 50},                     {kV126, kSysTextVariable23},
                                      {kV128, kSysTileDrawingMode},    {kV129, kSysPictureSetting},
                                      {kV129, kSysFontThickness},      {kV130, kSysTileDrawing122},
                                      {kV131, 127},                    {kV132, kSysCharacterMove129},
                                      {kV132, kSysCharacterMove130},   {kV132, 131},
                                      {kV132, 132}};
  for (const Gate& gate : kSingles) {
    if (v < gate.version) return true;
    if (!r.I32(s.Value(gate.slot))) return false;
  }
  if (v < kV134) return true;
  if (!r.ByteValue(s.Value(134))) return false;
  if (v < kV136) return true;
  if (!r.ByteValue(s.Value(135))) return false;
  if (v < kV137) return true;
  if (!(r.I32(s.Value(139)) && r.I32(s.effectActive) && r.I32(s.effectStages[0].filterMode) &&
        r.I32(s.effectStages[1].filterMode)))
    return false;
  if (!(ReadStage(r, s.effectStages[0], true) && ReadStage(r, s.effectStages[1], true) &&
        ReadStage(r, s.effectStages[0], false) && ReadStage(r, s.effectStages[1], false)))
    return false;
  // Effects in force draw through the effect screen, which a fresh record
  // lacks: without it the loaded effects stayed invisible until the next
  // effect command. Only the running game draws, so a snapshot makes none.
  if (live && s.effectActive != 0) s.EnsureEffectScreen();
  if (v < kV138) return true;
  if (!(r.I32(s.effectCommandValue) && r.I32(s.Value(kSysChoiceWindowSetting26)) &&
        r.I32(s.Value(kSysChoiceWindowSetting27)) && r.I32(s.Value(kSysUiLanguageOverride))))
    return false;
  const int32_t language = s.Value(kSysUiLanguageOverride);
  if (live && language != -1) g_UiLanguage = language <= 0 ? 0 : 1;
  if (!r.Text(rec.titleTemplate, false, false) || !ReadFaceRequests(r, s)) return false;
  if (v < kV141) return true;
  for (uint8_t& flag : s.inputGroupFlags) {
    if (!r.Byte(flag)) return false;
  }
  for (uint8_t& flag : s.keyEnableTable) {
    if (!r.Byte(flag)) return false;
  }
  if (!(r.Byte(s.inputExtraFlags[0]) && r.Byte(s.inputExtraFlags[1]))) return false;
  if (v < kV142) return true;
  return r.I32(s.Value(kSysInputSetting146));
}

// The snapshot's system state: the whole record, whose system variables the
// snapshot's variable store reads.
class SystemStatePart : public SavePartState {
 public:
  Game_SystemState state;
  std::unique_ptr<SavePartState> Clone() const override { return std::make_unique<SystemStatePart>(*this); }
  void Write(SaveBuffer& out) override { WriteSystemStateSaveData(state, out); }
  bool Read(SaveBuffer& in) override { return ReadSystemStateSaveData(state, in, false); }
  SystemVariableRecord* SystemRecord() override { return &state.variables; }
  // The record and the party list, which grows to the saved count (a text
  // stored in 4 bytes is a 32-B string here).
  int64_t HeldBytes() const override {
    uint64_t bytes = sizeof(Game_SystemState) + HeapBlockBytes(state.partyStrings.size() * sizeof(std::string));
    for (const std::string& text : state.partyStrings) bytes += TextHeapBytes(text.size());
    return static_cast<int64_t>(bytes);
  }
};

}  // namespace

void WriteSystemStateSaveData(const Game_SystemState& s, SaveBuffer& out) {
  const SystemVariableRecord& rec = s.variables;
  out.PutByte(s.reservedBytes[0]);
  out.PutByte(s.reservedBytes[1]);
  out.PutInt32(s.Value(kSysPlayTimeSeconds));
  out.PutInt32(s.reservedNumber);
  out.PutInt32(StoredSoundId(s.bgmId, kBgmType));
  out.PutInt32(StoredSoundId(s.bgsId, kBgsType));
  int32_t ratioBits = 0;
  std::memcpy(&ratioBits, &s.drawRatio, sizeof ratioBits);
  out.PutInt32(ratioBits);
  out.PutInt32(s.frameSkipLevel);
  PutValues(out, s, kHeadValuesA, std::size(kHeadValuesA));
  for (const auto* rgb : {&s.tone.current, &s.tone.target, &s.tone.start}) {
    for (int16_t c : *rgb) out.PutInt16(c);
  }
  out.PutInt16(s.tone.remaining);
  out.PutInt16(s.tone.total);
  for (int16_t c : s.flashColor) out.PutInt16(c);
  out.PutInt16(s.flashFrames);
  out.PutInt16(s.flashTotal);
  PutValues(out, s, kHeadValuesB, std::size(kHeadValuesB));
  out.PutByte(s.autoMoveDuringEvents);
  out.PutInt16(static_cast<int16_t>(s.Value(kSysPartyExtraGraphic)));
  out.PutInt32(s.Value(15));
  out.PutInt32(s.Value(16));
  for (int32_t slot : {kSysMessageGeometryWidth, kSysMessageGeometryHeight, kSysTextInputX, kSysTextInputY})
    out.PutInt16(static_cast<int16_t>(s.Value(slot)));
  out.PutInt32(s.Value(kSysMessageSpeed));
  out.PutInt32(s.Value(kSysMessageSetting11));
  out.PutInt32(s.Value(kSysMessageSetting10));
  out.PutByte(static_cast<uint8_t>(s.Value(kSysChoiceSetting)));
  out.PutInt32(s.scrollLocked);
  out.PutInt32(s.Value(21));
  out.PutInt32(s.Value(73));
  out.PutInt32(s.transitionType);
  out.PutInt32(s.transitionFrames);
  out.PutByte(s.transitionHold);

  out.PutInt32(static_cast<int32_t>(s.partyStrings.size()));
  for (const std::string& text : s.partyStrings) out.PutText(text);
  out.PutInt32(kFollowerSlotCount);
  for (int32_t i = 0; i < kFollowerSlotCount; ++i) out.PutInt32(s.Value(kSysFollowerSlotFirst + i));
  out.PutInt32(s.Value(22));
  out.PutInt32(s.panoramaParallax);
  out.PutInt32(s.fogParallax);
  out.PutInt32(s.Value(59));
  out.PutInt32(s.Value(60));
  for (size_t key = 0; key < rec.keyboardKeys.size(); ++key) {
    out.PutInt32(rec.keyboardKeys[key]);
    out.PutInt32(static_cast<int32_t>(rec.padButtons[key]));
  }
  out.PutInt16(static_cast<int16_t>(s.Value(kSysFollowerSpacing)));
  out.PutShortText(rec.messageTextSettings[0]);
  out.PutShortText(rec.messageTextSettings[1]);
  out.PutInt32(s.Value(kSysFrameCounter));
  out.PutInt32(s.Value(kSysBgmVolumePercent));
  out.PutInt32(s.Value(kSysBgsVolumePercent));
  out.PutInt32(s.Value(kSysSeVolumePercent));
  out.PutShortText(rec.bgmFile);
  for (int32_t x : s.bgmSettings) out.PutInt32(x);
  out.PutShortText(rec.bgsFile);
  for (int32_t x : s.bgsSettings) out.PutInt32(x);
  out.PutShortText(rec.panoramaFile);
  out.PutShortText(rec.fogFile);
  out.PutByte(static_cast<uint8_t>(s.Value(kSysMouseCursorVisible)));
  out.PutByte(s.followersActive);
  out.PutShortText(s.reservedTexts[0]);
  out.PutShortText(s.reservedTexts[2]);
  out.PutShortText(s.reservedTexts[1]);
  for (int32_t slot : {kSysCharacterDrawing49, kSysTextInputStyle, 50, kSysTextVariable23, kSysTileDrawingMode,
                       kSysPictureSetting, kSysFontThickness, kSysTileDrawing122, 127, kSysCharacterMove129,
                       kSysCharacterMove130, 131, 132})
    out.PutInt32(s.Value(slot));
  out.PutByte(static_cast<uint8_t>(s.Value(134)));
  out.PutByte(static_cast<uint8_t>(s.Value(135)));
  out.PutInt32(s.Value(139));
  out.PutInt32(s.effectActive);
  out.PutInt32(s.effectStages[0].filterMode);
  out.PutInt32(s.effectStages[1].filterMode);
  PutStage(out, s.effectStages[0], true);
  PutStage(out, s.effectStages[1], true);
  PutStage(out, s.effectStages[0], false);
  PutStage(out, s.effectStages[1], false);
  out.PutInt32(s.effectCommandValue);
  out.PutInt32(s.Value(kSysChoiceWindowSetting26));
  out.PutInt32(s.Value(kSysChoiceWindowSetting27));
  out.PutInt32(s.Value(kSysUiLanguageOverride));
  out.PutText(rec.titleTemplate);
  out.PutInt32(static_cast<int32_t>(rec.faceNames.size()));
  for (const std::string& face : rec.faceNames) out.PutText(face);
  for (uint8_t flag : s.inputGroupFlags) out.PutByte(flag);
  for (uint8_t flag : s.keyEnableTable) out.PutByte(flag);
  for (uint8_t flag : s.inputExtraFlags) out.PutByte(flag);
  out.PutInt32(s.Value(kSysInputSetting146));
  out.lastItemWidth = 4;
}

bool ReadSystemStateSaveData(Game_SystemState& state, SaveBuffer& in, bool live) {
  PartReader reader(in);
  return ReadHead(reader, state) && ReadLater(reader, state, live);
}

namespace {

// The record's 14 group flags in saved order (pairs of read flag and player
// flag: decide, cancel, sub, down, left, right, up), then mouse and pad.
std::array<uint8_t*, 16> InputGroupFields(InputManager& in) {
  return {&in.decideInput, &in.decidePlayer, &in.cancelInput, &in.cancelPlayer, &in.subInput,  &in.subPlayer,
          &in.downInput,   &in.downPlayer,   &in.leftInput,   &in.leftPlayer,   &in.rightInput, &in.rightPlayer,
          &in.upInput,     &in.upPlayer,     &in.mouseInput,  &in.padInput};
}

}  // namespace

void CopyInputEnablesToSystemState(Game_SystemState& state) {
  const std::array<uint8_t*, 16> fields = InputGroupFields(g_Input);
  for (size_t i = 0; i < state.inputGroupFlags.size(); ++i) state.inputGroupFlags[i] = *fields[i];
  state.inputExtraFlags[0] = *fields[14];
  state.inputExtraFlags[1] = *fields[15];
  std::copy(std::begin(g_Input.keyEnabled), std::end(g_Input.keyEnabled), state.keyEnableTable.begin());
}

void RestoreInputEnablesFromSystemState(const Game_SystemState& state) {
  const std::array<uint8_t*, 16> fields = InputGroupFields(g_Input);
  for (size_t i = 0; i < state.inputGroupFlags.size(); ++i) *fields[i] = state.inputGroupFlags[i];
  *fields[14] = state.inputExtraFlags[0];
  *fields[15] = state.inputExtraFlags[1];
  std::copy(state.keyEnableTable.begin(), state.keyEnableTable.end(), std::begin(g_Input.keyEnabled));
}

void RegisterSystemStateSavePart() {
  SavePartOwner owner;
  owner.makeFresh = []() -> std::unique_ptr<SavePartState> { return std::make_unique<SystemStatePart>(); };
  owner.captureLive = []() -> std::unique_ptr<SavePartState> {
    auto part = std::make_unique<SystemStatePart>();
    part->state = g_SystemState;
    return part;
  };
  owner.readLive = [](SaveBuffer& in) { return ReadSystemStateSaveData(g_SystemState, in, true); };
  RegisterSavePart(SavePartId::SystemState, owner);
}
