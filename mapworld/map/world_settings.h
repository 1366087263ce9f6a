// The game-wide settings the map world reads: movement and animation
// settings of the basic game data, the system-state values behind the
// movement (follower, camera and diagonal-speed values), the view size, and
// whether the foreground interpreter or the presentation holds the player.
#pragma once

#include <cstdint>

namespace world {

// Entries of the speed and animation tables (indices 0..6).
inline constexpr int32_t kSpeedLevels = 7;

// Quarter pixels per frame at FrameRatio 1 of a move speed; the party
// (player and followers) and the map events have their own settings.
int32_t SlideSpeed(int32_t moveSpeed, bool party);
// Frames between two pattern changes of an animation speed.
double AnimationFrames(int32_t animSpeed);

bool EightDirectionGraphics();
// 8, 4, or another value (no random or approaching moves).
int32_t MoveDirections();
// 3 or 5.
int32_t PatternCount();
bool CyclicAnimation();
// Half tiles per step: 2 with the full-tile movement unit, else 1.
int32_t StepSize();
// The movement-unit setting itself (0 half tiles, 1 full tiles).
int32_t MovementUnit();
bool TallCollisionSetting();

// Values of the system-state record by their system-variable numbers.
int32_t SystemValue(int32_t number);
inline constexpr int32_t kSysPartyExtraGraphic = 36;
inline constexpr int32_t kSysFollowerSpacing = 37;
inline constexpr int32_t kSysRoutesRunWhileMoving = 50;
inline constexpr int32_t kSysPanoramaNumber = 66;
inline constexpr int32_t kSysPanoramaSpeedX = 67;
inline constexpr int32_t kSysPanoramaSpeedY = 68;
inline constexpr int32_t kSysFirstFollowerSlot = 87;
inline constexpr int32_t kSysDiagonalPercentX = 129;
inline constexpr int32_t kSysDiagonalPercentY = 130;
inline constexpr int32_t kSysCameraOffsetX = 131;
inline constexpr int32_t kSysCameraOffsetY = 132;
inline constexpr int32_t kSysDrawAboveTopRow = 139;

// Switches of the system state without a system-variable number: the
// followers are on (party change command), the camera is locked (scroll
// command), events move during events (commands 230, 231).
bool FollowersActive();
bool ScrollLocked();
bool AutoMoveDuringEvents();

// The view in game pixels (screen size over the pixel scale).
int32_t ViewWidth();
int32_t ViewHeight();
// Past these the player's moves push the camera: quarter pixels from the
// view's left (top) edge, the middle of the view moved by the camera
// offsets, less half a tile. Worked out wide and clamped: a save may hold
// any number in the offsets.
int32_t CameraPushX();
int32_t CameraPushY();

// The foreground interpreter runs a command list.
bool ForegroundBusy();
// A message, or a transition that holds the screen, keeps the player still.
bool PresentationHoldsPlayer();

}  // namespace world
