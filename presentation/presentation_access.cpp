// What the variable store reaches of the unsaved runtime state: the pending
// message and choice texts, the foreground context, mouse confinement, the
// title-bar rebuild, the clock settings, the sound manager's volumes and speeds,
// and the font cache; and what the file writer tells of files it replaced.
#include "presentation/presentation_access.h"

#include "gamedata/runtime_state.h"
#include "gamedata/variables/system_state_access.h"
#include "presentation/effects/mask_screen.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_debug_access.h"
#include "presentation/pictures/picture_budget.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "presentation/windows/window_text.h"
#include "services/file_writer.h"

namespace {

class RuntimeStatePresentationAccess : public PresentationAccess {
 public:
  // As of the message window's last update, so it reads 0 in the frame of
  // the message command and 1 from the window's first update on.
  int32_t MessageWindowHasText() override { return g_RuntimeState.messageWindowActive; }
  int32_t ForegroundRunning() override { return ForegroundContext().IsIdle() ? 0 : 1; }
  int32_t ChoiceCursorRow() override { return g_RuntimeState.choiceCursorRow; }
  std::string LastMessageText() override { return g_RuntimeState.lastMessageText; }
  std::string ChoiceRowText(int32_t row) override {
    if (row < 1 || row > kMaxChoiceRows) return {};
    return g_RuntimeState.choiceRowTexts[static_cast<size_t>(row - 1)];
  }
  int32_t MouseConfineSwitch() override { return g_RuntimeState.mouseConfineSwitch; }
  void SetMouseConfineSwitch(int32_t value) override { g_RuntimeState.mouseConfineSwitch = value; }
  int32_t MouseConfined() override { return g_RuntimeState.mouseConfined; }
  void ConfineMouse(int32_t mode) override { ::ConfineMouse(mode); }
  void RequestTitleRebuild() override { g_RuntimeState.titleBarMode = -10; }
  int32_t ClockMode() override { return g_RuntimeState.clockMode; }
  void SetClockMode(int32_t value) override { g_RuntimeState.clockMode = value; }
  int32_t ClockOffset() override { return g_RuntimeState.clockOffset; }
  void SetClockOffset(int32_t value) override { g_RuntimeState.clockOffset = value; }
  void ApplyVolume(int32_t kind, int32_t volume, int32_t master) override {
    g_SoundManager.ApplyVolume(kind, volume, master);
  }
  void ApplyMasterVolume(int32_t kind, int32_t master, int32_t volume) override {
    g_SoundManager.ApplyMasterVolume(kind, master, volume);
  }
  int32_t Speed(int32_t kind) override { return g_SoundManager.Speed(kind); }
  void SetSpeed(int32_t kind, int32_t percent) override { g_SoundManager.SetSpeed(kind, percent); }
  void ClearFontCache() override { g_FontCache.Clear(); }
  void SetFontFace(int32_t slot, const std::string& name) override { g_FontCache.SetFace(slot, name); }
  int64_t HeldStringBytes() override {
    // The party's texts too: a save loaded into the game brings up to six,
    // each as long as the file holds.
    int64_t party = 0;
    for (const std::string& text : g_SystemState.partyStrings) party += static_cast<int64_t>(text.size());
    return HeldPictureStringBytes() + HeldWindowStringBytes() + g_MaskScreen.recordedNameBytes + party;
  }
};
RuntimeStatePresentationAccess g_access;

class PictureFileChangeAccess : public FileChangeAccess {
 public:
  void FileReplaced(const std::string& path, const Platform::FileStamp& replaced) override {
    ReloadPicturesOfReplacedFile(path, replaced);
  }
};
PictureFileChangeAccess g_fileChanges;

}  // namespace

void InstallPresentationAccess() {
  SetPresentationAccess(&g_access);
  SetFileChangeAccess(&g_fileChanges);
  InstallPictureDebugAccess();
}
