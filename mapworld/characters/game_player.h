// The player (g_Player): turns the direction keys into steps, starts events
// by the action key and by touch, pushes the camera, wraps around looping
// maps and leads the five followers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mapworld/characters/game_character.h"

// Which triggers a check accepts, indexed by EventTrigger.
using TriggerMask = std::array<uint8_t, 5>;

// Step-history length after the followers gather.
inline constexpr size_t kStepHistoryLength = 100;

class Game_Player : public Game_Character {
 public:
  uint8_t moved = 0;
  uint8_t followMode = 0;  // 0 the followers walk the recorded path, 1 they repeat the latest step
  int32_t followStep = 0;
  std::vector<Game_Character> followers;

  Game_Player();

  // The two passes of a frame: reading input (direction steps and the
  // action key) and applying movement (update, camera, followers, touch).
  void Update(bool readInput, bool applyMovement);
  bool CanMoveWithinMap(int32_t fromX, int32_t fromY, int32_t d);
  bool CheckTouchEventsHere(const TriggerMask& mask);
  bool CheckEventsInFront(const TriggerMask& mask);
  bool CheckTouchEventsAt(int32_t cellX, int32_t cellY, int32_t d);
  void GatherFollowers();
  void UpdateFollowers();
  // Sets the graphic of the player ("" none).
  using Game_Character::SetGraphic;

 private:
  bool IsIdle();
  int32_t ReadDirection() const;
  void ApplyMovement(bool wasMoving, int32_t x0, int32_t y0);
  void PushCamera(int32_t oldPixelX, int32_t oldPixelY);
  void WrapAroundLoops();
  void CheckPixelTouch();
};

extern Game_Player g_Player;

// The character with that id on the current map (player, follower, map
// event), or null.
Game_Character* FindCharacter(int32_t characterId);
