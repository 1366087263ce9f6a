// Save and load commands: saving, loading, and values read from or written to save files.
#include <string>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/saves/save_manager.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "presentation/system_state.h"
#include "presentation/system_state_save.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "services/text/control_codes.h"
#include "services/text/text_utils.h"

namespace {

enum class SaveLoadMode : int32_t { Save = 0, Load = 1, ReplayLoad = 2 };

constexpr char kDefaultSavePrefix[] = "Save/SaveData";
// What GetString answers for an id that names no string.
constexpr char kNoStringAnswer[] = "<<ERROR>>";
// Bit of args[4]: the id inside the save file is held in a variable.
constexpr int32_t kIdInVariable = 0x1;

struct SaveFileName {
  int32_t slot = 0;
  std::string name = kDefaultSavePrefix;
};

// A name from a string: literal-backslash markers and doubled backslashes
// both become one backslash.
std::string CleanName(std::string text) {
  text = ReplaceAll(text, kLiteralBackslashMarker, "\\");
  return ReplaceAll(text, "\\\\", "\\");
}

// The one path rule of every name an event gives (the save manager checks
// the full save path by it again).
bool NameIsSafe(const SaveFileName& file) {
  const std::string title = g_BasicGameData.GameTitle();
  EventPath path;
  if (ResolveEventPath(file.name, GetExeFolder(), title, &path)) return true;
  ReportPathOutsideGame(file.name);
  return false;
}

// The id inside the save file of commands 221 and 222.
int32_t SaveValueId(EventContext& context, const EventCommandLine& line) {
  const int32_t id = Arg(line, 3);
  if (line.args.size() >= 5 && (line.args[4] & kIdInVariable)) return context.GetNumber(id);
  return id;
}

SaveFileName FileByKind(EventContext& context, int32_t id) {
  SaveFileName file;
  if (IsNumericVariableId(id)) {
    file.slot = context.GetNumber(id);
  } else {
    file.name = CleanName(context.GetString(id));
  }
  return file;
}

bool ExecSaveLoad(EventContext& context, const EventCommandLine& line) {
  FlushPendingSaves();
  SaveFileName file;
  const std::string text = context.GetString(Arg(line, 2));
  if (text == kNoStringAnswer) {
    file.slot = context.GetNumber(Arg(line, 2));
  } else {
    file.name = CleanName(text);
  }
  if (!NameIsSafe(file)) return true;
  switch (static_cast<SaveLoadMode>(Arg(line, 1))) {
    case SaveLoadMode::Save:
      CopyInputEnablesToSystemState(g_SystemState);
      g_SaveManager.SaveGame(file.slot, file.name);
      break;
    case SaveLoadMode::Load:
      if (context.isParallel) {
        ShowErrorBox(true, TranslateText("【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"),
                     DescribeErrorLocation(), "");
        break;
      }
      // The load replaces the foreground context (the one running this
      // line, or its caller): nothing of `context` or `line` is used after it.
      if (g_SaveManager.LoadSaveFile(file.slot, true, false, file.name)) {
        // The screen as it was before the load fades into the loaded game
        // with the loaded transition settings; events wait for it as for
        // the run-transition command. A transition already running goes on.
        RunScreenTransition();
        ForegroundContext().commandList = nullptr;
        g_LoadedThisFrame = 1;
      }
      break;
    case SaveLoadMode::ReplayLoad:
      if (g_SaveManager.LoadSaveFile(file.slot, false, true, file.name)) g_LoadedThisFrame = 1;
      break;
  }
  return true;
}

bool ExecReadSaveData(EventContext& context, const EventCommandLine& line) {
  const SaveFileName file = FileByKind(context, Arg(line, 2));
  const int32_t id = SaveValueId(context, line);
  if (!NameIsSafe(file)) return true;
  const int32_t target = Arg(line, 1);
  if (IsNumericVariableId(target)) {
    context.SetNumber(target, g_SaveManager.GetNumberFromSave(file.slot, id, file.name));
  } else {
    context.SetString(target, g_SaveManager.GetStringFromSave(file.slot, id, file.name));
  }
  return true;
}

bool ExecWriteSaveData(EventContext& context, const EventCommandLine& line) {
  const SaveFileName file = FileByKind(context, Arg(line, 2));
  const int32_t id = SaveValueId(context, line);
  if (!NameIsSafe(file)) return true;
  const int32_t source = Arg(line, 1);
  if (IsNumericVariableId(source)) {
    g_SaveManager.SetNumberInSave(file.slot, id, context.GetNumber(source), file.name);
  } else {
    g_SaveManager.SetStringInSave(file.slot, id, context.GetString(source), file.name);
  }
  return true;
}

}  // namespace

void RegisterSaveLoadCommands() {
  RegisterCommand(EventCommandCode::SaveLoad, HandlerKind::Return, ExecSaveLoad);
  RegisterCommand(EventCommandCode::ReadSaveFileValue, HandlerKind::Return, ExecReadSaveData);
  RegisterCommand(EventCommandCode::WriteSaveFileValue, HandlerKind::Return, ExecWriteSaveData);
}
