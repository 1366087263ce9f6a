// The move-route interpreters: the forced and player routes
// (RunMoveRoute), the custom routes of map events (RunCustomRoute) and the
// check of a route's self-variable arguments.
#include <algorithm>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/value_ids.h"
#include "gamedata/variables/variables.h"
#include "mapworld/characters/game_player.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"
#include "mapworld/routes/move_command_codes.h"
#include "presentation/sound_manager.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/game_random.h"

namespace {

using C = MoveCommandCode;

// Argument ranges a route rewrites for the character that runs it.
constexpr int32_t kSelfVariableFirst = ValueId::kThisEventSelfFirst, kSelfVariableLast = ValueId::kThisEventSelfLast;
constexpr int32_t kSelfVariableBase = ValueId::kMapSelfBase;
constexpr int32_t kAttributeFirst = ValueId::kThisEventAttributeFirst, kAttributeLast = ValueId::kThisEventAttributeLast;
constexpr int32_t kAttributeBase = ValueId::kEventAttributeBase;
constexpr int32_t kCommonSelfFirst = ValueId::kThisCommonFirst, kCommonSelfLast = ValueId::kThisCommonLast;
// From this version the pattern commands also change the shown pattern.
constexpr int32_t kPatternShownVersion = 306;
constexpr int32_t kDatabaseCharacterGraphics = 8;
constexpr int32_t kSoundEffectKind = 2;

constexpr const char* kCommonSelfInRoute = "[動作指定]ではコモンセルフ変数を利用できません。";
constexpr const char* kSelfOnParty = "[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。";
constexpr const char* kFollowerSpeedInTestPlay =
    "[動作指定]ﾃｽﾄ専用ｴﾗｰ(初回のみ): 隊列ON時に仲間に対して「移動速度の設定」はできません(主人公の速度が使われます)。";

// Set at the first report and not cleared again, so the follower speed message appears once per
// program run.
bool g_FollowerSpeedReported = false;

void Report(const char* message) { ShowErrorBox(true, TranslateText(message), DescribeErrorLocation(), ""); }

// The kind decides how RunRoute goes on: an Instant command lets the next one run in the same
// call, while a Face or a Move ends the call, and a Move may also be tried again.
enum class Kind { Instant, Face, Move };

// Codes not listed here, the two without effect and unknown ones included, count as Instant;
// RunInstant ignores those it doesn't know and the route passes on.
Kind KindOf(uint8_t code) {
  if (code <= 7 || code == 16 || code == 17 || code == 18 || code == 19 || code == 20 || code == 21 || code == 53 ||
      code == 54)
    return Kind::Move;
  if ((code >= 8 && code <= 15) || (code >= 22 && code <= 27)) return Kind::Face;
  return Kind::Instant;
}

// Turns an argument that names a value of the running character into the id of that character's
// own slot. Each character has ten slots, picked by the last digit: for c.id 7, an argument ending
// in 3 becomes the base + 73. Arguments outside the three ranges pass unchanged.
int32_t PrepareArgument(int32_t a, const Game_Character& c, bool custom) {
  if (a >= kSelfVariableFirst && a <= kSelfVariableLast) {
    // The player and followers get no such slot on a forced route: the argument becomes 0. Nothing
    // is reported here; CheckRouteVariables does that.
    if (!custom && (c.isPlayer || c.isFollower)) return 0;
    return kSelfVariableBase + 10 * c.id + a % 10;
  }
  if (a >= kAttributeFirst && a <= kAttributeLast) return kAttributeBase + 10 * c.id + a % 10;
  // These ids become 0 in both kinds of route, but the message is given here for custom routes
  // alone; CheckRouteVariables gives it for a route it is called on.
  if (a >= kCommonSelfFirst && a <= kCommonSelfLast) {
    if (custom) Report(kCommonSelfInRoute);
    return 0;
  }
  return a;
}

// The facing of the diagonal face commands (codes 12..15) by the rules of
// characters without diagonal graphics.
int16_t DiagonalFace(const Game_Character& c, int32_t diagonal) { return c.DiagonalFacing(diagonal); }

// A code that is not one of the eight face commands keeps the current direction.
int16_t FaceTarget(Game_Character& c, uint8_t code) {
  switch (static_cast<C>(code)) {
    case C::FaceDown: return kDirDown;
    case C::FaceLeft: return kDirLeft;
    case C::FaceRight: return kDirRight;
    case C::FaceUp: return kDirUp;
    case C::FaceDownLeft: return DiagonalFace(c, kDirDownLeft);
    case C::FaceDownRight: return DiagonalFace(c, kDirDownRight);
    case C::FaceUpLeft: return DiagonalFace(c, kDirUpLeft);
    case C::FaceUpRight: return DiagonalFace(c, kDirUpRight);
    default: return c.direction;
  }
}

void RunFace(Game_Character& c, uint8_t code) {
  switch (static_cast<C>(code)) {
    case C::TurnRight: c.TurnRight(); return;
    case C::TurnLeft: c.TurnLeft(); return;
    case C::TurnRandomSide:
      (GameRandom(RandomMode::Next) & 1) ? c.TurnLeft() : c.TurnRight();
      return;
    case C::FaceTowardPlayer: c.FaceTowardPlayer(); return;
    case C::FaceAwayFromPlayer: c.FaceAwayFromPlayer(); return;
    case C::FaceRandom: {
      // Holds face command codes, not directions. The four straight ones come first, so masking
      // the random number with 3 picks among them and with 7 among all eight: 5 gives code 13,
      // FaceDownRight.
      static constexpr uint8_t kRandomFaces[8] = {11, 10, 9, 8, 12, 13, 14, 15};
      const int32_t setting = world::MoveDirections();
      // With another setting the facing stays and no random number is drawn, but RunRoute still
      // passes the command.
      if (setting != 8 && setting != 4) return;
      const uint32_t r = GameRandom(RandomMode::Next) & (setting == 8 ? 7u : 3u);
      c.direction = FaceTarget(c, kRandomFaces[r]);
      c.stopCount = 0;
      return;
    }
    default:
      c.direction = FaceTarget(c, code);
      c.stopCount = 0;
      return;
  }
}

// Runs a move command; false when a target-seeking move found nothing to
// do (the command counts as done).
bool RunMove(Game_Character& c, Game_Event* custom, uint8_t code, const std::vector<int32_t>& args) {
  // Indexed by the command code, so the order must match codes 0 to 7: code 5 steps down-right.
  static constexpr int32_t kStepDirections[8] = {kDirDown, kDirLeft, kDirRight, kDirUp,
                                                 kDirDownLeft, kDirDownRight, kDirUpLeft, kDirUpRight};
  // A missing argument counts as 0, so a Jump without arguments calls Jump(0, 0).
  auto val = [&](size_t i) { return i < args.size() ? g_Variables.GetNumber(args[i]) : 0; };
  if (code <= 7) {
    // Custom routes use the event's own touch variants of a step, forced routes the plain ones.
    // Moving away, stepping back, jumping and the two target moves are the same for both.
    custom ? custom->MoveAndTouch(kStepDirections[code], true) : c.Move(kStepDirections[code], true);
    return true;
  }
  switch (static_cast<C>(code)) {
    case C::MoveRandom: custom ? custom->MoveRandomAndTouch() : c.MoveRandom(); return true;
    case C::MoveTowardPlayer: custom ? custom->MoveTowardPlayerAndTouch() : c.MoveTowardPlayer(); return true;
    case C::MoveAwayFromPlayer: c.MoveAwayFromPlayer(); return true;
    case C::StepForward: custom ? custom->MoveForwardAndTouch() : c.StepForward(); return true;
    case C::StepBackward: c.StepBackward(); return true;
    case C::Jump: c.Jump(val(0), val(1)); return true;
    // This and the next command are the two that can return false, which makes RunRoute pass them
    // instead of trying again.
    case C::MoveTowardCharacter: return c.MoveToward(true, val(0), 0);
    case C::MoveTowardPosition: return c.MoveToward(false, val(0), val(1));
    default: return true;
  }
}

void RunInstant(Game_Character& c, uint8_t code, const std::vector<int32_t>& args) {
  // arg gives the number as prepared, for a target id or a fixed setting; val passes it through
  // the variables first. Mixing them up would write to the wrong variable.
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : 0; };
  auto val = [&](size_t i) { return i < args.size() ? g_Variables.GetNumber(args[i]) : 0; };
  switch (static_cast<C>(code)) {
    case C::SetVariable:
      g_Variables.SetNumber(arg(0), val(1));
      g_Map.eventsDirty = 1;
      return;
    case C::AddToVariable:
      // The target is read and written by the same id: a variable holding 7 with an amount of 5
      // ends at 12.
      g_Variables.SetNumber(arg(0), g_Variables.GetNumber(arg(0)) + val(1));
      g_Map.eventsDirty = 1;
      return;
    case C::SetMoveSpeed: c.moveSpeed = static_cast<int16_t>(arg(0)); return;
    case C::SetMoveFrequency: c.moveFrequency = static_cast<int16_t>(arg(0)); return;
    case C::SetAnimationSpeed: c.animSpeed = static_cast<int16_t>(arg(0)); return;
    case C::StepAnimOn: c.stepAnim = 1; return;
    case C::StepAnimOff: c.stepAnim = 0; return;
    case C::WalkAnimOn: c.walkAnim = 1; return;
    case C::WalkAnimOff: c.walkAnim = 0; return;
    case C::FixDirectionOn: c.fixedDirection = 1; return;
    case C::FixDirectionOff: c.fixedDirection = 0; return;
    case C::PassThroughOn: c.passThrough = 1; return;
    case C::PassThroughOff: c.passThrough = 0; return;
    case C::DrawAboveOn: c.drawAbove = 1; return;
    case C::DrawAboveOff: c.drawAbove = 0; return;
    case C::SetGraphicFromDb:
      c.SetGraphic(g_SystemDatabase.GetString(kDatabaseCharacterGraphics, val(0), 0));
      return;
    // Clamped before the narrowing cast: 300 becomes 255 and -5 becomes 0.
    case C::SetOpacity: c.opacity = static_cast<int16_t>(std::clamp(val(0), 0, 255)); return;
    case C::PlaySoundEffect: g_SoundManager.Play(kSoundEffectKind, val(0), 1, 0, -1); return;
    // Does not end the call by itself: the index moves on, then the loop condition in RunRoute
    // stops on a positive wait. A wait of 0 or less lets the next command run at once.
    case C::Wait: c.waitFrames = val(0); return;
    case C::HalfTileStep: c.step = 1; return;
    case C::FullTileStep: c.step = 2; return;
    case C::Pattern1: case C::Pattern2: case C::Pattern3: case C::Pattern4: case C::Pattern5: {
      // The pattern codes come in two groups, as 53 to 55 belong to other commands: 50 to 52 give
      // patterns 0 to 2, and 56 and 57 give 3 and 4.
      const int16_t p = code <= 52 ? static_cast<int16_t>(code - 50) : static_cast<int16_t>(code - 53);
      c.basePattern = p;
      if (g_DataVersion >= kPatternShownVersion) c.pattern = p;
      return;
    }
    case C::SetHeight: c.SetHeight(val(0)); return;
    default: return;
  }
}

// One call of an interpreter on the character's current route.
// Work of one instant route command (a copy of it, its arguments read, its
// effect): about half a microsecond.
constexpr size_t kWorkPerInstantCommand = 512;

// Runs commands from routeIndex until one ends the call. custom is the event itself for its custom
// route and null otherwise; it selects the touch variants, the argument rules and the test for a
// started move.
void RunRoute(Game_Character& c, Game_Event* custom) {
  // The system setting can let forced and player routes run on during a movement; custom routes
  // wait for its end regardless.
  const bool goOnWhileMoving = !custom && world::SystemValue(world::kSysRoutesRunWhileMoving) != 0;
  if (!goOnWhileMoving && (c.jumpFramesLeft > 0 || c.IsMoving())) return;
  // An index outside the route (0 to the count) runs nothing: the list is
  // never read outside its commands.
  while (c.waitFrames <= 0 && c.routeIndex >= 0 && c.routeIndex <= static_cast<int32_t>(c.route.commands.size())) {
    // Counted anew on each pass, because a command may have replaced the route.
    const int32_t count = static_cast<int32_t>(c.route.commands.size());
    if (c.routeIndex == count) {
      // Repeat is tested first, so a repeating forced route does not give way to the saved one
      // here. The call returns after the rewind, so a repeating route of instant commands alone
      // cannot loop forever within one call.
      if (c.route.routeOptions & kRouteRepeat) {
        c.routeIndex = 0;
      } else if (c.forcedRoute) {
        c.forcedRoute = 0;
        // The interrupted route resumes at the command where it stood. It is copied back before
        // the saved commands are cleared.
        c.route = c.savedRoute;
        c.routeIndex = c.savedRouteIndex;
        c.savedRoute.commands.clear();
      }
      c.stopCount = 0;
      return;
    }
    // A copy: the command may replace the route (a graphic change does not,
    // but a refresh of the page may).
    const MoveCommand command = c.route.commands[static_cast<size_t>(c.routeIndex)];
    // The ids are rewritten in this copy, so the stored route keeps its general arguments.
    std::vector<int32_t> args = command.args;
    for (int32_t& a : args) a = PrepareArgument(a, c, custom != nullptr);
    switch (KindOf(command.code)) {
      case Kind::Instant:
        RunInstant(c, command.code, args);
        ++c.routeIndex;
        // A route of millions of instant commands runs them all in one
        // call, a second of work: a close is looked for on the way, and the
        // route goes on from here at its next run.
        if (EndRequestedDuringWork(kWorkPerInstantCommand)) return;
        continue;
      case Kind::Face:
        // With a fixed direction the turn is left out, yet the command is used up and still ends
        // the call.
        if (!c.fixedDirection) RunFace(c, command.code);
        ++c.routeIndex;
        return;
      case Kind::Move: {
        const bool attempted = RunMove(c, custom, command.code, args);
        // With the skip option a blocked step is passed like a finished one. Without it, the index
        // stays and the same step is tried at the next call.
        if (!attempted || (c.route.routeOptions & kRouteSkipBlocked)) {
          ++c.routeIndex;
          return;
        }
        if (custom) {
          if (c.IsMoving() || c.IsJumping()) ++c.routeIndex;
          return;
        }
        // A step has begun when the drawn position, less four times the offset, differs from the
        // place of the grid position. With offsetX 0, pixelX 160 and a grid place of 176, the
        // character is on its way.
        const bool off = c.pixelX - 4 * c.offsetX != HalfTileToPixels(c.x) ||
                         c.pixelY - 4 * c.offsetY != HalfTileToPixels(c.y);
        if (off) {
          ++c.routeIndex;
          c.movingNow = 1;
        } else {
          c.movingNow = 0;
          // A jump on the spot changes no position, so it is recognised by the jump itself;
          // otherwise it would be repeated.
          if (c.IsJumping()) ++c.routeIndex;
        }
        return;
      }
    }
  }
}

}  // namespace

void Game_Character::RunMoveRoute() { RunRoute(*this, nullptr); }

void Game_Event::RunCustomRoute() { RunRoute(*this, this); }

// Only reports and changes nothing: PrepareArgument puts the zeros in when the route runs. Each
// offending argument gives its own message.
void Game_Character::CheckRouteVariables() {
  for (const MoveCommand& command : route.commands) {
    for (int32_t a : command.args) {
      if (a >= kSelfVariableFirst && a <= kSelfVariableLast && (isPlayer || isFollower)) Report(kSelfOnParty);
      if (a >= kCommonSelfFirst && a <= kCommonSelfLast) Report(kCommonSelfInRoute);
    }
    if (g_TestPlay && isFollower && command.code == static_cast<uint8_t>(C::SetMoveSpeed) &&
        world::FollowersActive() && !g_FollowerSpeedReported) {
      g_FollowerSpeedReported = true;
      Report(kFollowerSpeedInTestPlay);
    }
  }
}
