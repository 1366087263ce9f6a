// Effect command (290): picture effects over a range, one character's
// effects and display settings, the screen effects and view glide, and the
// mask screen.
#include <algorithm>
#include <string>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "mapworld/characters/game_player.h"
#include "mapworld/game_map.h"
#include "presentation/effects/mask_screen.h"
#include "presentation/pictures/picture_effects.h"
#include "presentation/pictures/picture_watch.h"
#include "presentation/system_state.h"
#include "presentation/text/text_expansion.h"
#include "services/path_utils.h"
#include "services/saturating_math.h"

namespace {

// args[1]: bits 0-3 the target, bits 4-11 the sub-operation.
enum EffectTarget : int32_t { kTargetPictures = 0, kTargetCharacter = 1, kTargetScreen = 2, kTargetMask = 3 };

// Character sub-operations.
namespace CharOp {
constexpr int32_t Flash = 0, Shake = 1, BlinkTriangle = 2, BlinkSaw = 3, OpacityGlide = 4, Cell = 5, Height = 6,
                  MovePixels = 7, StandAnimation = 8, Direction = 9, StepAnim = 10, WalkAnim = 11,
                  FixedDirection = 12, PassThrough = 13, DrawAbove = 14, MoveSpeed = 15, MoveFrequency = 16,
                  AnimSpeed = 17, Step = 18, Graphic = 50, Overlay = 51;
}
// Screen sub-operations: 0 the view glide, 10 every effect off, 11..18 the
// effect type s - 10 (1, 2, 3, 6, 7, 8).
constexpr int32_t kScreenViewGlide = 0;
constexpr int32_t kScreenEffectsOff = 10;
constexpr int32_t kScreenEffectBase = 10;
// Mask sub-operations.
namespace MaskOp {
constexpr int32_t Clear = 0, PicturesOn = 1, PicturesOff = 2, Fill0 = 3, Fill1 = 4, Stamp0 = 5, Stamp1 = 6,
                  CharactersOn = 7, CharactersOff = 8, TilesOn = 9, TilesOff = 10;
}
// Every picture number, for switching the mask off everywhere.
constexpr int32_t kAllPicturesFirst = -2147483647;
constexpr int32_t kAllPicturesLast = 2147483646;
// Packed character colours: each strength -100..100 percent stored + 100.
constexpr int32_t kColourLimit = 100;
constexpr int32_t kMaxCharacterSpeed = 6;
// Character ids of the mask's character range.
constexpr int32_t kFirstFollowerId = -3, kLastFollowerId = -7, kPlayerId = -2, kThisEventId = -1;

// Adding 100 keeps each strength in 0..200, so it fits one byte and never borrows from its
// neighbour. For example (100, 0, -100) packs as 200, 100, 0, which is 13132800, and no colour
// change at all is 100, 100, 100, not zero.
int32_t PackedColour(int32_t r, int32_t g, int32_t b) {
  auto c = [](int32_t v) { return std::clamp(v, -kColourLimit, kColourLimit) + kColourLimit; };
  return c(r) * 65536 + c(g) * 256 + c(b);
}

void CharacterGraphic(EventContext& context, const EventCommandLine& line, Game_Character& c, int32_t characterId,
                      int32_t op, int32_t a5) {
  // Ids from 0 up are map events, and they are refreshed before the new name is set. The player,
  // followers and other negative ids skip this.
  if (characterId >= 0) c.Refresh(1);
  std::string name = context.ExpandText(StringArg(line, 0));
  if (name.rfind("<<", 0) == 0) name = ExpandMyGamesPath(name, g_BasicGameData.GameTitle(), 0);
  // Through the names' checks: a name of 64 MiB a line otherwise went
  // uncounted into every character's graphic and overlays.
  if (op == CharOp::Graphic)
    c.SetGraphicName(name);
  else
    c.SetOverlayName(name, a5);
}

void CharacterEffect(EventContext& context, const EventCommandLine& line, int32_t op) {
  const int32_t characterId = context.FindCharacterId(Arg(line, 3));
  Game_Character* found = characterId == EventContext::kNoCharacter ? nullptr : FindCharacter(characterId);
  // A line that names no existing character does nothing and raises no error.
  if (found == nullptr) return;
  Game_Character& c = *found;
  const int32_t n = ArgValue(context, line, 2);
  const int32_t a5 = ArgValue(context, line, 5), a6 = ArgValue(context, line, 6), a7 = ArgValue(context, line, 7);
  // The on/off switches, the stand animation and the step take the argument as stored, without the
  // ArgValue lookup that a5 goes through. Swapping one for the other would change what existing
  // event lines mean.
  const int32_t raw5 = Arg(line, 5);
  const uint8_t on = raw5 >= 1 ? 1 : 0;
  switch (op) {
    case CharOp::Flash:
      c.flashColor = PackedColour(a5, a6, a7);
      c.flashFrames = c.flashLeft = n;
      break;
    case CharOp::Shake:
      c.shakeAmplitudeX = a5;
      c.shakeAmplitudeY = a6;
      c.shakePhases = a7;
      // The period is held at 1 or more, and the counter starts at two periods: n = 0 gives period
      // 1 and counter 2. The saturating product keeps a huge n from overflowing.
      c.shakePeriod = std::max(1, n);
      c.shakeCounter = SaturatingMultiply(2, c.shakePeriod);
      break;
    case CharOp::BlinkTriangle:
    case CharOp::BlinkSaw:
      c.blinkColor = PackedColour(a5, a6, a7);
      c.blinkPeriod = n;
      c.blinkPhase = 0;
      c.blinkMode = op == CharOp::BlinkSaw ? 1 : 0;
      break;
    case CharOp::OpacityGlide:
      // The new glide starts from the value reached so far.
      c.tweenValue = c.OpacityGlide();
      // The target and frame counts are replaced only after the reached value has been taken
      // above; setting them first could make the new glide start from the wrong opacity.
      c.tweenTarget = a5;
      c.tweenLeft = c.tweenTotal = n;
      break;
    case CharOp::Cell: c.effectValue = a5; break;
    case CharOp::Height: c.SetHeight(a5); break;
    case CharOp::MovePixels: c.MoveByPixels(a5, a6); break;
    case CharOp::StandAnimation: c.standAnimation = std::clamp(raw5, 0, 1); break;
    case CharOp::Direction:
      // Accepts 1 to 9 without the middle value 5; anything else leaves the current direction as
      // it is.
      if (a5 >= 1 && a5 <= 9 && a5 != 5) c.direction = static_cast<int16_t>(a5);
      break;
    case CharOp::StepAnim: c.stepAnim = on; break;
    case CharOp::WalkAnim: c.walkAnim = on; break;
    case CharOp::FixedDirection: c.fixedDirection = on; break;
    case CharOp::PassThrough: c.passThrough = on; break;
    case CharOp::DrawAbove: c.drawAbove = on; break;
    // The clamp to 0..6 comes before the narrowing to int16_t, so a large value ends at 6 instead
    // of wrapping.
    case CharOp::MoveSpeed: c.moveSpeed = static_cast<int16_t>(std::clamp(a5, 0, kMaxCharacterSpeed)); break;
    case CharOp::MoveFrequency: c.moveFrequency = static_cast<int16_t>(std::clamp(a5, 0, kMaxCharacterSpeed)); break;
    case CharOp::AnimSpeed: c.animSpeed = static_cast<int16_t>(std::clamp(a5, 0, kMaxCharacterSpeed)); break;
    // Stored one higher than the argument: 0 or less gives 1, and 1 or more gives 2. The sum is
    // done in 64 bits because adding 1 to the largest int32 would overflow.
    case CharOp::Step: c.step = static_cast<int32_t>(std::clamp<int64_t>(int64_t{raw5} + 1, 1, 2)); break;
    case CharOp::Graphic:
    case CharOp::Overlay: CharacterGraphic(context, line, c, characterId, op, a5); break;
    default: break;
  }
}

void ScreenEffect(EventContext& context, const EventCommandLine& line, int32_t op) {
  const int32_t n = ArgValue(context, line, 2);
  const int32_t a5 = ArgValue(context, line, 5), a6 = ArgValue(context, line, 6), a7 = ArgValue(context, line, 7);
  switch (op) {
    // The third value is raised to at least 1 before the glide starts, while n is handed over
    // unchanged.
    case kScreenViewGlide: g_Map.StartViewTransition(a5, a6, std::max(1, a7), n); break;
    case kScreenEffectsOff: g_SystemState.SetScreenEffect(-1, 0, 0, 0, 0); break;
    // 14 and 15 are left out on purpose of the list and fall to the default, which does nothing.
    // For the others the base is subtracted, so 16 sets effect type 6.
    case 11: case 12: case 13: case 16: case 17: case 18:
      g_SystemState.SetScreenEffect(op - kScreenEffectBase, a5, a6, a7, n);
      break;
    default: break;
  }
}

// Characters first..last (CharacterId values) draw with (1) or without (0)
// the mask screen.
void SetCharacterMaskRange(EventContext& context, int32_t first, int32_t last, uint8_t flag) {
  // Follower ids run downwards, so -3 is index 0 and -7 is index 4. The loop covers only the
  // overlap with first..last and skips places in the party that are empty. A range of -5..2
  // reaches followers 2, 1 and 0, then the player, this event, and map events with ids 0 to 2.
  for (int32_t id = std::max(first, kLastFollowerId); id <= std::min(last, kFirstFollowerId); ++id) {
    const size_t follower = static_cast<size_t>(kFirstFollowerId - id);
    if (follower < g_Player.followers.size()) g_Player.followers[follower].effectFlag = flag;
  }
  if (first <= kPlayerId && kPlayerId <= last) g_Player.effectFlag = flag;
  // The "this event" id stands for whichever map event is running, so it is looked up through the
  // context; -1 there means no map event, and nothing is set.
  if (first <= kThisEventId && kThisEventId <= last && context.mapEventId != -1)
    if (Game_Event* e = g_Map.FindEvent(context.mapEventId)) e->effectFlag = flag;
  // Real event ids are compared directly, so gaps in the numbering need no handling.
  for (Game_Event& e : g_Map.events)
    if (e.id >= first && e.id <= last) e.effectFlag = flag;
}

void MaskEffect(EventContext& context, const EventCommandLine& line, int32_t op) {
  const int32_t n = ArgValue(context, line, 2);
  const int32_t a = ArgValue(context, line, 3), b = ArgValue(context, line, 4);
  // The two ends may be given in either order; the range functions receive the smaller one first.
  const int32_t first = std::min(a, b), last = std::max(a, b);
  const int32_t a5 = ArgValue(context, line, 5), a6 = ArgValue(context, line, 6), a7 = ArgValue(context, line, 7);
  switch (op) {
    case MaskOp::Clear:
      // Clearing also switches the mask off for pictures, not just the mask screen's contents. The
      // character flags and the tile setting keep their state.
      ApplyPictureRangeEffect(kAllPicturesFirst, kAllPicturesLast, kPictureEffectMaskOff, a5, a6, a7, n);
      g_MaskScreen.Clear();
      break;
    case MaskOp::PicturesOn: ApplyPictureRangeEffect(first, last, kPictureEffectMaskOn, a5, a6, a7, n); break;
    case MaskOp::PicturesOff: ApplyPictureRangeEffect(first, last, kPictureEffectMaskOff, a5, a6, a7, n); break;
    case MaskOp::Fill0: g_MaskScreen.Fill(0); break;
    case MaskOp::Fill1: g_MaskScreen.Fill(1); break;
    case MaskOp::Stamp0:
    case MaskOp::Stamp1: {
      const std::string name = context.ExpandValueCodes(StringArg(line, 0));
      // The last number comes from the stored argument, not from a7, so it skips the ArgValue
      // lookup that the position a5, a6 goes through.
      g_MaskScreen.LoadMask(a5, a6, op == MaskOp::Stamp1 ? 1 : 0, Arg(line, 7), name);
      break;
    }
    case MaskOp::CharactersOn: SetCharacterMaskRange(context, first, last, 1); break;
    case MaskOp::CharactersOff: SetCharacterMaskRange(context, first, last, 0); break;
    case MaskOp::TilesOn: g_SystemState.effectCommandValue = 1; break;
    case MaskOp::TilesOff: g_SystemState.effectCommandValue = 0; break;
    default: break;
  }
}

bool ExecEffect(EventContext& context, const EventCommandLine& line) {
  const int32_t flags = Arg(line, 1);
  // For example flags 0x121 give target 1, a character, and op 0x12, which is 18, the Step
  // operation. The meaning of op depends on the target, so the same number selects something else
  // for the screen or the mask.
  const int32_t target = Field(flags, 0, 4), op = Field(flags, 4, 8);
  switch (target) {
    case kTargetPictures: {
      const int32_t a = ArgValue(context, line, 3), b = ArgValue(context, line, 4);
      // For pictures the op is passed on as the effect kind without a check here. The argument
      // order differs from the line's: argument 2 goes last, after 5, 6 and 7.
      ApplyPictureRangeEffect(std::min(a, b), std::max(a, b), op, ArgValue(context, line, 5),
                              ArgValue(context, line, 6), ArgValue(context, line, 7), ArgValue(context, line, 2));
      // Effects have no delay, so their watch line has no delay part.
      WritePictureWatchLines(std::min(a, b), std::max(a, b), TranslateText("Effect"));
      break;
    }
    case kTargetCharacter: CharacterEffect(context, line, op); break;
    case kTargetScreen: ScreenEffect(context, line, op); break;
    case kTargetMask: MaskEffect(context, line, op); break;
    default: break;
  }
  return true;
}

}  // namespace

void RegisterEffectCommands() { RegisterCommand(EventCommandCode::Effect, HandlerKind::Return, ExecEffect); }
