// Event control and movement commands: stopping and erasing events, return to
// title, end of game, screen freeze, waits and move routes.
#include <algorithm>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "mapworld/map/world_settings.h"
#include "mapworld/routes/move_command_codes.h"
#include "platform/graphics.h"
#include "presentation/system_state.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/game_globals.h"

namespace {

// System variable 120: why the game went back to the title (2: an event).
constexpr int32_t kSysTitleReturnCause = 120;
constexpr int32_t kTitleReturnByEvent = 2;
// Data versions: from 230 a move route's arguments are bound when it is
// given; from 325 variables named by the route are read as it runs.
constexpr int32_t kBoundRouteVersion = 230;
constexpr int32_t kLateRouteValuesVersion = 325;
// Value-id ranges the route copy treats apart.
constexpr int32_t kSelfVariableFirst = 1100000, kSelfVariableLast = 1199999, kSelfVariableBase = 1000000;
constexpr int32_t kMapEventValueFirst = 1000000, kMapEventValueLast = 1099999;
constexpr int32_t kVariableSetFirst = 2000000, kVariableSetLast = 2999999;

bool ExecStopEvent(EventContext& context, const EventCommandLine&) {
  context.Stop();
  return true;
}

bool ExecEraseEvent(EventContext& context, const EventCommandLine& line) {
  const int32_t target = Arg(line, 1);
  auto frames = [&] { return std::max(0, context.GetNumber(Arg(line, 2))); };
  if (target <= -1) {
    if (context.mapEventId < 0) {
      if (context.commonEventId >= 0)
        ShowErrorBox(true, TranslateText("【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"),
                     DescribeErrorLocation(), "");
      ++context.line;
      return false;
    }
    if (context.mapIdAtStart != g_Map.mapId) {
      context.Stop();
      return false;
    }
    if (Game_Event* event = g_Map.FindEvent(context.mapEventId)) event->StartErase(frames());
    context.Stop();
    if (context.isForeground && context.callDepth == 0) context.StartNextAutoEvent();
    return false;
  }
  if (Game_Event* event = g_Map.FindEvent(context.GetNumber(target))) event->StartErase(frames());
  ++context.line;
  return false;
}

bool ExecReturnToTitle(EventContext& context, const EventCommandLine&) {
  g_RuntimeState.sceneState = SceneState::ReturnToTitle;
  g_Variables.SetSystemVariable(kSysTitleReturnCause, kTitleReturnByEvent);
  context.Stop();
  return true;
}

// The end of the game goes through the program's shutdown, which writes the
// save-file changes the save commands left for the end of the frame: ending
// without them lost values a game had just written into its save files.
bool ExecEndGame(EventContext& context, const EventCommandLine&) {
  g_RuntimeState.sceneState = SceneState::Quit;
  context.Stop();
  EndGameInOrder();
}

bool ExecFreezeScreen(EventContext&, const EventCommandLine&) {
  g_SystemState.mapVisible = 0;
  if (g_RuntimeState.frozenImage < 0)
    g_RuntimeState.frozenImage = Platform::CreateRenderTarget(g_ScreenWidth, g_ScreenHeight);
  if (g_RuntimeState.frozenImage >= 0)
    Platform::CopyTargetToImage(0, 0, g_ScreenWidth, g_ScreenHeight, g_RuntimeState.frozenImage);
  return true;
}

bool ExecUnfreezeScreen(EventContext&, const EventCommandLine&) {
  g_SystemState.mapVisible = 1;
  return true;
}

bool ExecWait(EventContext& context, const EventCommandLine& line) {
  // The value is read twice, as a random-number id shows.
  context.waitFrames = context.GetNumber(Arg(line, 1)) < 0 ? 0 : context.GetNumber(Arg(line, 1));
  return true;
}

bool ExecWaitForMoves(EventContext& context, const EventCommandLine&) {
  context.waitMoves = 1;
  return true;
}

// Work of binding one route command beside its arguments: tens of
// nanoseconds, as much again for each argument.
constexpr size_t kWorkPerRouteCommand = 64, kWorkPerRouteArgument = 32;

// A copy of the line's route with its value ids bound for the character it
// moves: the route's self variables name that character's own. A route of
// millions of commands takes most of a second: a close is looked for on the
// way, and a route left half bound (*stoppedForEnd) is not to be run.
MoveRoute CopyMoveRoute(EventContext& context, const EventCommandLine& line, bool* stoppedForEnd) {
  *stoppedForEnd = false;
  MoveRoute route = line.moveRoutes.empty() ? MoveRoute() : line.moveRoutes.front();
  const int32_t held = context.mapEventId;
  const int32_t target = context.FindCharacterId(Arg(line, 1));
  context.mapEventId = target;
  for (MoveCommand& command : route.commands) {
    if (EndRequestedDuringWork(kWorkPerRouteCommand + kWorkPerRouteArgument * command.args.size())) {
      *stoppedForEnd = true;
      break;
    }
    const bool namesVariable = command.code == static_cast<uint8_t>(MoveCommandCode::SetVariable) ||
                               command.code == static_cast<uint8_t>(MoveCommandCode::AddToVariable);
    for (size_t i = 0; i < command.args.size(); ++i) {
      if (i == 0 && namesVariable) continue;
      int32_t& a = command.args[i];
      if (g_DataVersion < kLateRouteValuesVersion) {
        a = context.GetNumber(a);
      } else if (a >= kSelfVariableFirst && a <= kSelfVariableLast) {
        if (target >= 0) a = kSelfVariableBase + target * 10 + (a - kSelfVariableFirst);
      } else if (!(a >= kMapEventValueFirst && a <= kMapEventValueLast) && !(a >= kVariableSetFirst && a <= kVariableSetLast)) {
        a = context.GetNumber(a);
      }
    }
  }
  context.mapEventId = held;
  return route;
}

bool ExecMoveRoute(EventContext& context, const EventCommandLine& line) {
  const int32_t characterId = context.FindCharacterId(Arg(line, 1));
  Game_Character* character =
      characterId == EventContext::kNoCharacter ? nullptr : FindCharacter(characterId);
  if (!character || line.moveRoutes.empty()) return true;
  if (characterId >= 0) character->Refresh(1);
  const MoveRoute& source = line.moveRoutes.front();
  if (source.routeOptions & kRouteWaitForCompletion) context.waitCharacterId = Arg(line, 1);
  bool stoppedForEnd = false;
  MoveRoute route = g_DataVersion >= kBoundRouteVersion ? CopyMoveRoute(context, line, &stoppedForEnd) : source;
  if (stoppedForEnd) return true;
  if (character->savedRoute.commands.empty()) {
    character->savedRoute = character->route;
    character->savedRouteIndex = character->routeIndex;
  }
  character->route = std::move(route);
  character->forcedRoute = 1;
  character->routeIndex = 0;
  character->savedDirection = 0;
  character->waitFrames = 0;
  character->CheckRouteVariables();
  character->RunMoveRoute();
  if (world::SystemValue(world::kSysRoutesRunWhileMoving) != 0) character->RunMoveRoute();
  return true;
}

}  // namespace

void RegisterEventControlCommands() {
  RegisterCommand(EventCommandCode::StopEvent, HandlerKind::Return, ExecStopEvent);
  RegisterCommand(EventCommandCode::EraseEvent, HandlerKind::Return, ExecEraseEvent);
  RegisterCommand(EventCommandCode::ReturnToTitle, HandlerKind::Return, ExecReturnToTitle);
  RegisterCommand(EventCommandCode::EndGame, HandlerKind::Return, ExecEndGame);
  RegisterCommand(EventCommandCode::FreezeScreen, HandlerKind::Return, ExecFreezeScreen);
  RegisterCommand(EventCommandCode::UnfreezeScreen, HandlerKind::Return, ExecUnfreezeScreen);
  RegisterCommand(EventCommandCode::Wait, HandlerKind::Return, ExecWait);
  RegisterCommand(EventCommandCode::MoveRoute, HandlerKind::Return, ExecMoveRoute);
  RegisterCommand(EventCommandCode::WaitForMoves, HandlerKind::Return, ExecWaitForMoves);
}
