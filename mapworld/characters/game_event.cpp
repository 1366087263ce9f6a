// Map events: page selection and application, start requests by trigger,
// the erase fade, autonomous movement with touching steps, the per-frame
// update and the parallel context.
#include "mapworld/characters/game_event.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "gamedata/basic_game_data.h"
#include "mapworld/characters/game_player.h"
#include "mapworld/map/event_start.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"
#include "services/game_globals.h"
#include "services/game_random.h"
#include "services/saturating_math.h"

// The map reader counts a live event at this size.
static_assert(sizeof(Game_Event) <= MapEventDefinition::kLiveEventBytes, "raise kLiveEventBytes");
// The context lives in a vector and so on the heap, which is why its size goes through
// HeapBlockBytes while the event's own size above does not.
static_assert(HeapBlockBytes(sizeof(EventContext)) <= MapEventDefinition::kParallelContextBytes,
              "raise kParallelContextBytes");

namespace {

// Data versions that changed page handling: from 317 a page's direction and
// pattern are applied whenever they differ from the shown ones; from 323 an
// erase fade keeps the page it started with.
constexpr int32_t kPageLookVersion = 317;
constexpr int32_t kEraseKeepsPageVersion = 323;
constexpr uint8_t kNoExtraGraphic = 0xFF;
// Approaching events chase the player within this many half tiles.
constexpr int32_t kApproachRange = 20;

}  // namespace

// Builds the event at its placed tile, then lets Refresh apply the page. The page lines must be
// shared before that, because Refresh takes the active page's commands from pageLines.
Game_Event::Game_Event(int32_t mapId, MapEventDefinition source) {
  eventMapId = mapId;
  definition = std::move(source);
  SharePageLines();
  id = definition.id;
  erased = 0;
  startRequested = 0;
  // Needed when no page holds: activePage and appliedPage are still -1, so Refresh returns at once
  // and this value stays.
  passThrough = 1;
  SetPosition(definition.x, definition.y, false);
  int32_t first = SelectPage();
  // With no page holding, page 0 still decides the half-tile shift. The shift is made only here;
  // later page changes do not move the event.
  if (first < 0) first = 0;
  if (static_cast<size_t>(first) < definition.pages.size()) {
    const uint8_t flags = definition.pages[static_cast<size_t>(first)].route.characterOptions;
    // Half a tile up or left of where it was placed: a place outside the
    // map has been put inside it by then (its doubling overflowed).
    if (flags & kPageShiftUpHalfTile) SetCellY(y - 1);
    if (flags & kPageShiftLeftHalfTile) x = x - 1;
    // The drawn position is set again after the shift, so the event appears at its place and does
    // not slide half a tile to it.
    pixelX = HalfTileToPixels(x);
    pixelY = HalfTileToPixels(y);
  }
  Refresh(0);
}

// Fills pageLines with one entry per page in page order, so a page index is valid for both lists.
// The pages left in the definition carry no lines, which also keeps the copy into pageCopy small.
void Game_Event::SharePageLines() {
  pageLines.clear();
  pageLines.reserve(definition.pages.size());
  for (EventPage& page : definition.pages) {
    pageLines.push_back(ShareCommandLines(std::move(page.commands)));
    page.commands.clear();
  }
}

// The highest page index whose conditions hold wins: with pages 0 and 1 holding and page 2 not,
// the result is 1. An erased event has no page (-1), whatever its conditions say.
int32_t Game_Event::SelectPage() const {
  if (erased) return -1;
  for (int32_t i = static_cast<int32_t>(definition.pages.size()) - 1; i >= 0; --i)
    if (definition.pages[static_cast<size_t>(i)].ConditionsMet(id)) return i;
  return -1;
}

// Leaves pageCopy as it was, so code reading pageCopy must check activePage first, as ReachX and
// ReachY do.
void Game_Event::ClearPage() {
  activePage = -1;
  startRequested = 0;
  appliedPage = -1;
  tileGraphic = -1;
  SetGraphic("");
  overlays.clear();
  passThrough = 1;
  moveType = 0;
  trigger = 0;
  // The list without lines, not a null pointer: RequestStart dereferences commands without a
  // check.
  commands = NoCommandLines();
  DropParallelContext();
}

void Game_Event::DropParallelContext() {
  if (parallelContexts.empty()) return;
  // Destroying the context under its own running handler freed it in the
  // middle of the call command (a page of the event calling its own active
  // page after a condition change). Moving the vector keeps the context's
  // address while its frame unwinds.
  for (const EventContext* c = g_RunningContext; c; c = c->parent) {
    // The walk goes through the parents as well, since the running line may belong to a context
    // that this one called.
    if (c != &parallelContexts.front()) continue;
    retiredContexts_ = std::move(parallelContexts);
    parallelContexts.clear();
    return;
  }
  parallelContexts.clear();
}

// Tracks two pages: activePage supplies trigger and commands, appliedPage the look and movement. A
// nonzero keepPage updates only the second. For example, with page 0 active and page 2 selected,
// Refresh(1) applies the look of page 2 but keeps the commands of page 0; a later Refresh(0) then
// switches the commands without applying the look again.
void Game_Event::Refresh(int32_t keepPage) {
  int32_t selected = SelectPage();
  if (g_DataVersion >= kEraseKeepsPageVersion && eraseFramesLeft >= 0) {
    selected = activePage;
    if (selected == appliedPage) return;
  } else if (selected == activePage && selected == appliedPage) {
    return;
  }
  bool pageChanged = false;
  if (keepPage == 0 && selected != activePage) {
    if (selected < 0) {
      ClearPage();
      return;
    }
    // A copy, so the reach and trigger are read from the record of the active page even while
    // appliedPage differs.
    pageCopy = definition.pages[static_cast<size_t>(selected)];
    activePage = selected;
    startRequested = 0;
    pageChanged = true;
  }
  if (selected != appliedPage) {
    appliedPage = selected;
    if (selected >= 0) {
      ApplyPage(selected);
    } else {
      tileGraphic = -1;
      SetGraphic("");
      overlays.clear();
      passThrough = 1;
      moveType = 0;
    }
  }
  if (!pageChanged) return;
  trigger = pageCopy.trigger;
  commands = static_cast<size_t>(activePage) < pageLines.size() ? pageLines[static_cast<size_t>(activePage)]
                                                                  : NoCommandLines();
  // Must come before the new context is added, as the code works with the front element only.
  DropParallelContext();
  if (trigger == static_cast<int32_t>(EventTrigger::Parallel)) {
    parallelContexts.emplace_back();
    PrepareParallelEventContext(parallelContexts.back());
  } else if (trigger == static_cast<int32_t>(EventTrigger::EventTouch)) {
    if (!world::ForegroundBusy()) CheckStart();
  } else if (trigger == static_cast<int32_t>(EventTrigger::AutoStart)) {
    RequestStart();
  }
}

void Game_Event::ApplyPage(int32_t index) {
  const EventPage& page = definition.pages[static_cast<size_t>(index)];
  const uint8_t flags = page.route.characterOptions;
  tileGraphic = page.tileGraphic;
  // While map state is being reloaded, graphic, animation flags, opacity and movement settings
  // keep their present values; the rest of the page is still applied.
  if (!g_ReloadingMapState) {
    SetGraphic(page.graphicFile);
    walkAnim = (flags & kPageWalkAnim) ? 1 : 0;
    stepAnim = (flags & kPageStepAnim) ? 1 : 0;
    opacity = page.opacity;
    blendMode = page.blend;
    moveType = page.route.moveType;
    animSpeed = page.route.animSpeed;
    moveSpeed = page.route.moveSpeed;
    moveFrequency = page.route.moveFrequency;
  }
  // Example: a page with direction 2 was applied, the event has since turned to 4, and the next
  // page also says 2. The newer rule turns it back to 2; the older one compares with
  // lastPageDirection, finds no change and leaves it at 4.
  if (g_DataVersion >= kPageLookVersion) {
    if (direction != page.direction) {
      direction = page.direction;
      savedDirection = 0;
    }
    lastPageDirection = direction;
    if (pattern != page.pattern) pattern = page.pattern;
    basePattern = page.pattern;
  } else {
    if (page.direction != lastPageDirection) {
      direction = lastPageDirection = page.direction;
      savedDirection = 0;
    }
    if (page.pattern != basePattern) pattern = basePattern = page.pattern;
  }
  // A forced route keeps running. The page's route is stored as the saved one, to begin at its
  // first command.
  if (forcedRoute) {
    savedRoute = page.route;
    savedRouteIndex = 0;
  } else {
    route = page.route;
    routeIndex = 0;
    forcedRoute = 0;
    // Route errors name this map event, not the line that happens to run.
    const int32_t eventId = g_CurrentEventId, commonId = g_CurrentCommonEventId, line = g_CurrentLine;
    EventContext* running = g_RunningContext;
    g_CurrentEventId = id;
    g_CurrentCommonEventId = -1;
    g_CurrentLine = -1;
    g_RunningContext = nullptr;
    CheckRouteVariables();
    // Page application can happen in the middle of a running command, so all four globals must be
    // put back before returning.
    g_CurrentEventId = eventId;
    g_CurrentCommonEventId = commonId;
    g_CurrentLine = line;
    g_RunningContext = running;
  }
  // Applying a page ends an erase fade in progress.
  eraseFramesLeft = eraseFrames = -1;
  tallCollision = (flags & kPageTallCollision) ? 1 : 0;
  fixedDirection = (flags & kPageFixedDirection) ? 1 : 0;
  passThrough = (flags & kPagePassThrough) ? 1 : 0;
  drawAbove = (flags & kPageDrawAbove) ? 1 : 0;
  extraGraphic = page.options;
  if (extraGraphic.empty()) extraGraphic.push_back(kNoExtraGraphic);
  step = world::StepSize();
}

// Zero without an active page or with fewer than three option bytes, so the touch tests then cover
// no extra reach.
int32_t Game_Event::ReachX() const {
  return activePage >= 0 && pageCopy.options.size() >= 3 ? pageCopy.options[1] : 0;
}

int32_t Game_Event::ReachY() const {
  return activePage >= 0 && pageCopy.options.size() >= 3 ? pageCopy.options[2] : 0;
}

// eraseFrames stays set after the fade has finished, so an erased event is refused here too.
void Game_Event::RequestStart() {
  if (!commands->empty() && eraseFrames == -1) startRequested = 1;
}

void Game_Event::StartErase(int32_t frames) {
  eraseStartOpacity = opacity;
  eraseFramesLeft = frames;
  eraseFrames = frames;
  // Leaves the opacity unchanged for a nonzero count and makes it 0 for a count of 0; the divisor
  // of 1 avoids dividing by zero. The fading itself is done in Update.
  opacity = static_cast<int16_t>(opacity * frames / (frames == 0 ? 1 : frames));
}

void Game_Event::CheckStart() {
  if (trigger == static_cast<int32_t>(EventTrigger::EventTouch)) {
    if (world::ForegroundBusy()) return;
    const int32_t pt = g_Player.tallCollision ? 1 : 0, rx = ReachX(), ry = ReachY();
    const int32_t px = g_Player.x, py = g_Player.y;
    // Columns reach one half tile to each side: without reach, an event at x 10 accepts player
    // columns 9 to 11. Rows depend on tall collision: at y 10 with a tall player, rows 9 to 11
    // count, or 9 to 10 if the event is tall as well. Only a passable event starts here; a
    // blocking one starts through CheckEventTouchAt.
    if (py >= y - ry - pt && py - (tallCollision ? 0 : pt) <= y + ry && x - rx - 1 <= px && px <= x + rx + 1 &&
        !IsJumping() && IsPassableHere())
      RequestStart();
  } else if (trigger == static_cast<int32_t>(EventTrigger::AutoStart)) {
    RequestStart();
  }
}

// Tests the player against a cell the event is trying to enter, not the one it stands on. This
// serves events that are not passable, which cannot come to overlap the player.
void Game_Event::CheckEventTouchAt(int32_t cellX, int32_t cellY) {
  if (world::ForegroundBusy() || g_Map.FindEvent(id) == nullptr) return;
  if (trigger != static_cast<int32_t>(EventTrigger::EventTouch)) return;
  const int32_t pt = g_Player.tallCollision ? 1 : 0, rx = ReachX(), ry = ReachY();
  const int32_t px = g_Player.x, py = g_Player.y;
  if (py >= cellY - ry - pt && py - pt <= cellY + ry && cellX - rx - 1 <= px && px <= cellX + rx + 1 &&
      !IsJumping() && !IsPassableHere())
    RequestStart();
}

void Game_Event::MoveAndTouch(int32_t d, bool turn) {
  // The touch test comes before Move, since Move may change x and y and the target cell is worked
  // out from them. A free step is tested only when the page has a reach.
  if (!CanMove(x, y, d) || ReachX() != 0 || ReachY() != 0)
    CheckEventTouchAt(x + DirectionDX(d, step), y + DirectionDY(d, step));
  Move(d, turn);
}

void Game_Event::MoveTowardPlayerAndTouch() {
  // The loop period is in half tiles, hence twice the width. On a looping map 20 tiles wide, an
  // event at 1 and a player at 39 differ by 2, not by -38.
  const int64_t dx = LoopDifference(x, g_Player.x, g_Map.loopX, 2 * g_Map.Width());
  const int64_t dy = LoopDifference(y, g_Player.y, g_Map.loopY, 2 * g_Map.Height());
  if (dx == 0 && dy == 0) return;
  StepToward(dx, dy, true);
}

void Game_Event::MoveForwardAndTouch() {
  if (direction != 5) MoveAndTouch(direction, false);
}

void Game_Event::UpdateRandomMovement() {
  // Remainders 0 to 3 take a random step, 4 goes forward, and 5 takes no step but restarts the
  // wait by clearing stopCount.
  const uint32_t r = GameRandom(RandomMode::Next) % 6;
  if (r <= 3)
    MoveRandomAndTouch();
  else if (r == 4)
    MoveForwardAndTouch();
  else
    stopCount = 0;
}

void Game_Event::UpdateApproachMovement() {
  const int64_t dx = LoopDifference(x, g_Player.x, g_Map.loopX, 2 * g_Map.Width());
  const int64_t dy = LoopDifference(y, g_Player.y, g_Map.loopY, 2 * g_Map.Height());
  // The distance is the sum of both axes: 12 and 7 half tiles still chase, 12 and 8 wander.
  if (std::abs(dx) + std::abs(dy) >= kApproachRange) {
    MoveRandomAndTouch();
    return;
  }
  const uint32_t r = GameRandom(RandomMode::Next) % 6;
  if (r <= 3)
    MoveTowardPlayerAndTouch();
  else if (r == 4)
    MoveRandomAndTouch();
  else
    MoveForwardAndTouch();
}

void Game_Event::Update() {
  if (eraseFrames != -1 && !erased) {
    // Tested before the countdown, so the frame that reaches 0 is still a fade frame and the
    // graphic goes on the next update.
    if (eraseFramesLeft <= 0) {
      SetGraphic("");
      overlays.clear();
      erased = 1;
      Refresh(0);
    }
    eraseFramesLeft -= g_FrameRatio;
    // Scaled from the opacity at the start of the fade, so rounding does not add up: 255 over 30
    // frames gives 246 with 29 left.
    opacity = static_cast<int16_t>(eraseStartOpacity * eraseFramesLeft / (eraseFrames == 0 ? 1 : eraseFrames));
  }
  Game_Character::Update();
  if ((world::AutoMoveDuringEvents() || !world::ForegroundBusy()) &&
      WaitedForNextMove()) {
    switch (static_cast<MoveType>(moveType)) {
      case MoveType::CustomRoute: RunCustomRoute(); break;
      case MoveType::Random: UpdateRandomMovement(); break;
      case MoveType::ApproachPlayer: UpdateApproachMovement(); break;
      default: break;
    }
  }
  if (pixelSumX != 0 && pixelSumY != 0) {
    const int32_t ky = offsetY >= 1 ? 1 : 0, kx = offsetX >= 1 ? 1 : 0;
    // Moving left with an offset into the cell, the next cell entered is x itself; without an
    // offset it is x - 1. For x 10 that is 10 or 9. The row works the same way.
    const int32_t cellX = pixelSumX > 0 ? x + 1 : x - 1 + kx;
    const int32_t cellY = pixelSumY > 0 ? y + 1 : y - 1 + ky;
    CheckEventTouchAt(cellX, cellY);
  }
  const int32_t width = g_Map.Width(), height = g_Map.Height();
  // The size check matters: a width of 0 would shift x by nothing and the loop below would not
  // end.
  if (g_Map.loopX && width > 0) {
    // Cell and drawn position shift by the same whole map, so a slide in progress keeps its
    // remaining length: at width 20, x -1 becomes 39. No shift is made while the drawn position
    // lies further outside than the resting place, as when sliding back in.
    while ((x < 0 && pixelX >= RestingPixels(x, offsetX)) || (x >= 2 * width && pixelX <= RestingPixels(x, offsetX))) {
      const int32_t sign = x < 0 ? 1 : -1;
      x += sign * 2 * width;
      pixelX = ClampToInt32(pixelX + sign * (int64_t{width} * g_TileSize * 4));
    }
  }
  if (g_Map.loopY && height > 0) {
    while ((y < 0 && pixelY >= RestingPixels(y, offsetY)) || (y >= 2 * height && pixelY <= RestingPixels(y, offsetY))) {
      const int32_t sign = y < 0 ? 1 : -1;
      SetCellY(y + sign * 2 * height);
      pixelY = ClampToInt32(pixelY + sign * (int64_t{height} * g_TileSize * 4));
    }
  }
  // Runs after movement and wrapping, so the player is compared with the event's final cell for
  // this frame.
  CheckStart();
  if (!parallelContexts.empty() && eraseFrames == -1) RunParallelEventContext(parallelContexts.front(), *this);
  // The event's own parallel run has returned by now, so a context it retired can be destroyed.
  retiredContexts_.clear();
  // The pixel sums feed the touch test above and are cleared last, so the next update counts only
  // new pixel moves.
  pixelMoving = cellCrossed = 0;
  pixelSumX = pixelSumY = 0;
  pixelDeltaX = pixelDeltaY = 0;
}
