// The five followers: the player's step and pixel histories and the
// followers repeating them.
#include <algorithm>
#include <vector>

#include "mapworld/characters/game_player.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"
#include "services/game_globals.h"

namespace {

// Pixel steps the histories keep per unit of follower spacing.
constexpr size_t kPixelHistoryPerSpacing = 18;
constexpr uint8_t kNoExtraGraphic = 0xFF;

}  // namespace

void Game_Character::RecordFollowerStep(int32_t d) {
  // In follow mode just the newest step is held for the followers to copy; otherwise it joins the
  // history, from which each follower reads further back.
  if (g_Player.followMode)
    g_Player.followStep = d;
  else
    stepHistory.PushNewest(d);
  stepRecorded = 1;
}

void Game_Character::RecordFollowerPixelStep(int32_t dx, int32_t dy) {
  // Cleared first, so a movement of zero leaves no pixel step for UpdateFollowers to repeat.
  pixelStepRecorded = 0;
  if (dx == 0 && dy == 0) return;
  pixelHistory.PushNewest({dx, dy});
  pixelStepRecorded = 1;
}

void Game_Player::GatherFollowers() {
  for (Game_Character& f : followers) {
    f.x = x;
    f.y = y;
    f.pixelX = pixelX;
    f.pixelY = pixelY;
    f.offsetX = offsetX;
    f.offsetY = offsetY;
  }
  // The filler 0 is no direction, and UpdateFollowers skips it. Gathered followers therefore stay
  // put until real steps have moved far enough down the history.
  stepHistory.AssignNewestFirst(std::vector<int32_t>(kStepHistoryLength, 0));
  pixelHistory.Clear();
}

void Game_Player::UpdateFollowers() {
  const bool active = world::FollowersActive() != 0;
  const int32_t spacing = static_cast<int16_t>(world::SystemValue(world::kSysFollowerSpacing));
  const int32_t width = g_Map.Width(), height = g_Map.Height();
  for (int32_t i = 0; i < kFollowerCount; ++i) {
    Game_Character& f = followers[static_cast<size_t>(i)];
    const size_t k = static_cast<size_t>(i + 1);
    if (active) f.moveSpeed = moveSpeed;
    const int32_t slot = world::SystemValue(world::kSysFirstFollowerSlot + i);
    // -1 takes the setting shared by the party, -2 and below mean no extra graphic, and other
    // values are cut to their low byte.
    if (slot == -1)
      f.extraGraphic[0] = static_cast<uint8_t>(world::SystemValue(world::kSysPartyExtraGraphic) & 0xFF);
    else if (slot <= -2)
      f.extraGraphic[0] = kNoExtraGraphic;
    else
      f.extraGraphic[0] = static_cast<uint8_t>(slot & 0xFF);
    if (active && stepRecorded) {
      int32_t d = 0;
      if (followMode) {
        d = followStep;
      } else {
        // Index 0 is the newest step. With a spacing of 2 the first follower repeats the step at
        // index 2, the second the one at index 4; a spacing below 1 counts as 1.
        const size_t index = k * static_cast<size_t>(std::max(1, spacing));
        if (index < stepHistory.size()) d = stepHistory[index];
      }
      // Goes through Move, so a follower meets the same passability tests as other characters and
      // can be blocked where the player was not.
      if (d >= kDirDownLeft && d <= kDirUpRight && d != 5) f.Move(d, true);
    }
    if (active && pixelStepRecorded) {
      int32_t dx = 0, dy = 0;
      if (followMode == 0) {
        const size_t g = static_cast<size_t>(std::max(1, kPixelStepsPerSpacing * spacing));
        const size_t index = k * g;
        if (index < pixelHistory.size()) {
          dx = pixelHistory[index].dx;
          dy = pixelHistory[index].dy;
        }
      } else if (pixelHistory.size() > 1) {
        dx = pixelHistory[0].dx;
        dy = pixelHistory[0].dy;
      }
      f.MoveByPixels(dx, dy);
      f.FaceAngle(dx, dy);
    }
    // Runs after the repeated steps, so a new step starts sliding in the same frame, and also
    // while followers are inactive.
    f.Update();
    // As the player's: a follower that has reached its half tile and offset.
    if (g_Map.loopX && width > 0 && (f.x < 0 || f.x >= 2 * width) && f.pixelX == RestingPixels(f.x, f.offsetX)) {
      // The remainder keeps the sign of a negative number, hence the second addition. At width 20,
      // -1 becomes 39 and 40 becomes 0. Waiting until the slide has ended keeps the drawn position
      // from jumping a lap midway.
      f.x = ((f.x + 2 * width) % (2 * width) + 2 * width) % (2 * width);
      f.pixelX = RestingPixels(f.x, f.offsetX);
    }
    if (g_Map.loopY && height > 0 && (f.y < 0 || f.y >= 2 * height) && f.pixelY == RestingPixels(f.y, f.offsetY)) {
      f.y = ((f.y + 2 * height) % (2 * height) + 2 * height) % (2 * height);
      f.pixelY = RestingPixels(f.y, f.offsetY);
    }
  }
  // Takes off one entry for the one pushed, so the step history keeps its length.
  if (stepRecorded && followMode == 0) stepHistory.DropOldest();
  if (pixelStepRecorded && followMode == 0 &&
      pixelHistory.size() > kPixelHistoryPerSpacing * static_cast<size_t>(std::max(0, spacing)))
    pixelHistory.DropOldest();
  // The flags are cleared after the loop because the followers all read the same recorded step.
  stepRecorded = 0;
  pixelStepRecorded = 0;
}
