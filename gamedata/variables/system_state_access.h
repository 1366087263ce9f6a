// What the variable store reaches of the presentation and the unsaved
// runtime state: the windows' texts, mouse confinement, the title bar, the
// clock settings, the sound manager and the font cache. The presentation
// installs its implementation with SetPresentationAccess; until then the
// default shows nothing and keeps nothing.
#pragma once

#include <cstdint>
#include <string>

class PresentationAccess {
 public:
  virtual ~PresentationAccess() = default;

  // System variable 12: 1 while the message window holds text.
  virtual int32_t MessageWindowHasText() { return 0; }
  // System variable 13: 1 while the foreground execution context runs an event.
  virtual int32_t ForegroundRunning() { return 0; }
  // System variable 20: the choice window's cursor row, -1 when closed.
  virtual int32_t ChoiceCursorRow() { return -1; }
  // System string 25: the last message text; 40..49: choice rows 1..10.
  virtual std::string LastMessageText() { return {}; }
  virtual std::string ChoiceRowText(int32_t /*row*/) { return {}; }

  // Mouse confinement of the runtime state (system variables 69, 70).
  virtual int32_t MouseConfineSwitch() { return 0; }
  virtual void SetMouseConfineSwitch(int32_t /*value*/) {}
  virtual int32_t MouseConfined() { return 0; }
  // RuntimeState::ConfineMouse: -1 re-applies, 0 releases, 1 confines.
  virtual void ConfineMouse(int32_t /*mode*/) {}
  // RuntimeState::titleBarMode := -10.
  virtual void RequestTitleRebuild() {}

  // Clock settings of the runtime state (system variables 75, 83).
  virtual int32_t ClockMode() { return 0; }
  virtual void SetClockMode(int32_t /*value*/) {}
  virtual int32_t ClockOffset() { return 0; }
  virtual void SetClockOffset(int32_t /*value*/) {}

  // Sound (system variables 95..98, 100, 101). kind: 0 BGM, 1 BGS.
  // The volume write of 95 and 97: fade state, start volume and current
  // volume := volume x master / 100.
  virtual void ApplyVolume(int32_t /*kind*/, int32_t /*volume*/, int32_t /*master*/) {}
  // The master-volume write of 100 and 101 through the live store.
  virtual void ApplyMasterVolume(int32_t /*kind*/, int32_t /*master*/, int32_t /*volume*/) {}
  virtual int32_t Speed(int32_t /*kind*/) { return 100; }
  // Stores the speed in percent and applies it (MIDI tempo or frequency).
  virtual void SetSpeed(int32_t /*kind*/, int32_t /*percent*/) {}

  // FontCache::Clear and FontCache::SetFace(slot, name).
  virtual void ClearFontCache() {}
  virtual void SetFontFace(int32_t /*slot*/, const std::string& /*name*/) {}

  // Bytes of the strings the pictures keep (texts, names, queued texts),
  // counted with the game's strings in their total budget.
  virtual int64_t HeldStringBytes() { return 0; }
};

PresentationAccess& Presentation();
void SetPresentationAccess(PresentationAccess* access);
