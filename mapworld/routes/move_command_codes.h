// Codes of the commands of a move route.
#pragma once

#include <cstdint>

// Numbers the commands a move route stores, one byte each; the route runner casts a command's code
// to this type to choose what to do. The values carry meaning beyond their names: the runner uses
// codes 0 to 7 as an index into its table of step directions, sorts commands into moves, turns and
// instant effects by number, and subtracts 50 or 53 from a pattern code to get the pattern.
enum class MoveCommandCode : uint8_t {
  MoveDown = 0, MoveLeft = 1, MoveRight = 2, MoveUp = 3,
  MoveDownLeft = 4, MoveDownRight = 5, MoveUpLeft = 6, MoveUpRight = 7,
  FaceDown = 8, FaceLeft = 9, FaceRight = 10, FaceUp = 11,
  FaceDownLeft = 12, FaceDownRight = 13, FaceUpLeft = 14, FaceUpRight = 15,
  MoveRandom = 16, MoveTowardPlayer = 17, MoveAwayFromPlayer = 18,
  StepForward = 19, StepBackward = 20, Jump = 21,
  TurnRight = 22, TurnLeft = 23, TurnRandomSide = 24, FaceRandom = 25,
  FaceTowardPlayer = 26, FaceAwayFromPlayer = 27,
  SetVariable = 28, SetMoveSpeed = 29, SetMoveFrequency = 30, SetAnimationSpeed = 31,
  StepAnimOn = 32, StepAnimOff = 33, WalkAnimOn = 34, WalkAnimOff = 35,
  FixDirectionOn = 36, FixDirectionOff = 37, PassThroughOn = 38, PassThroughOff = 39,
  DrawAboveOn = 40, DrawAboveOff = 41, NoEffect42 = 42, NoEffect43 = 43,
  SetGraphicFromDb = 44, SetOpacity = 45, PlaySoundEffect = 46, Wait = 47,
  HalfTileStep = 48, FullTileStep = 49,
  Pattern1 = 50, Pattern2 = 51, Pattern3 = 52,
  MoveTowardCharacter = 53, MoveTowardPosition = 54, AddToVariable = 55,
  Pattern4 = 56, Pattern5 = 57, SetHeight = 58,
};

// Route options: the command waits for the route (read by the move-route
// event command).
inline constexpr uint8_t kRouteWaitForCompletion = 0x04;
