// Event pages of map events: look, trigger, conditions, route and commands.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/event_command.h"

class DataFileBuffer;

enum class EventTrigger : uint8_t { ActionKey = 0, AutoStart = 1, Parallel = 2, PlayerTouch = 3, EventTouch = 4 };

// Bits of a page's route.characterOptions.
enum EventPageFlag : uint8_t {
  kPageStepAnim = 0x01,
  kPageWalkAnim = 0x02,
  kPageFixedDirection = 0x04,
  kPagePassThrough = 0x08,
  kPageDrawAbove = 0x10,
  kPageTallCollision = 0x20,
  kPageShiftUpHalfTile = 0x40,
  kPageShiftLeftHalfTile = 0x80,
};

// Where a page's conditions read their numbers from (the variable store).
class ConditionValueSource {
 public:
  virtual ~ConditionValueSource() = default;
  // The number a value id names; ids below 1,000,000 are literals.
  virtual int32_t GetNumber(int32_t valueId) = 0;
};

struct EventPage {
  int32_t tileGraphic = -1;
  std::string graphicFile;
  std::u16string wideFile;
  uint8_t direction = 2;
  uint8_t pattern = 1;
  uint8_t opacity = 255;
  uint8_t blend = 0;
  uint8_t trigger = 0;
  std::array<uint8_t, 4> conditionOps{0x20, 0x20, 0x20, 0x20};
  std::array<int32_t, 4> conditionVariables{0, 0, 0, 0};
  std::array<int32_t, 4> conditionValues{0, 0, 0, 0};
  MoveRoute route;
  int32_t commandCount = 0;
  std::vector<EventCommandLine> commands{EventCommandLine{}};
  std::vector<uint8_t> options{0, 0, 0};

  // Reads one stored page. False when the page is damaged (data past the
  // end, a refused route or line, or no command line at all). Its graphic
  // name and option bytes count on the command meter as its lines do.
  bool Read(DataFileBuffer& source);
  // Bytes its graphic name, route and option bytes take in memory: what a
  // live event copies of its active page.
  uint64_t CopiedBytes() const;
  // The graphic part of a stored page (tile, file, direction, pattern,
  // opacity, blend), without the leading marker.
  bool ReadGraphicPart(DataFileBuffer& source);

  // The ids a condition compares after the rewrites relative to the owning
  // event (self variables and attributes of this event).
  static int32_t ConditionVariableId(int32_t variableId, int32_t eventId);
  static int32_t ConditionValueId(int32_t valueId, int32_t eventId);
  // True when every condition in use holds, reading values from `values`.
  bool ConditionsMet(int32_t eventId, ConditionValueSource& values) const;
  // The same on the live variable store g_Variables.
  bool ConditionsMet(int32_t eventId) const;
};
