/*
 * Decodes a stored event page field by field and decides whether its conditions hold. Reading
 * follows the stored order, since each read moves the source on, and a false result can leave the
 * page partly filled. The condition check first rewrites ids that mean "this event" into ids of
 * the owning event, then fetches both numbers from the value source.
 */
#include "gamedata/event_page.h"

#include "gamedata/data_file.h"

namespace {
int32_t SelfId(int32_t base, int32_t eventId, int32_t id) {
  // base + eventId x 10 + last digit, wrapping like 32-bit arithmetic.
  uint32_t v = static_cast<uint32_t>(base) + static_cast<uint32_t>(eventId) * 10u +
               static_cast<uint32_t>(id % 10);
  return static_cast<int32_t>(v);
}

// For event 12, 9190004 becomes 9100000 + 120 + 4 = 9100124.
int32_t RewriteAttribute(int32_t id, int32_t eventId) {
  if (id >= 9190000 && id <= 9199999) return SelfId(9100000, eventId, id);
  return id;
}
}  // namespace

bool EventPage::ReadGraphicPart(DataFileBuffer& source) {
  tileGraphic = source.ReadInt32();
  graphicFile = source.ReadText();
  direction = source.ReadByte();
  pattern = source.ReadByte();
  opacity = source.ReadByte();
  blend = source.ReadByte();
  return !source.damaged();
}

bool EventPage::Read(DataFileBuffer& source) {
  source.Skip(1);
  if (!ReadGraphicPart(source) || !ChargeCommandBytes(TextHeapBytes(graphicFile.size()))) return false;
  trigger = source.ReadByte();
  for (auto& op : conditionOps) op = source.ReadByte();
  for (auto& v : conditionVariables) v = source.ReadInt32();
  for (auto& v : conditionValues) v = source.ReadInt32();
  if (source.damaged()) return false;
  if (!route.Read(source)) return false;
  commandCount = source.ReadInt32();
  if (source.damaged()) return false;
  if (!ReadCommandList(source, commandCount, commands)) return false;
  int32_t optionCount = source.ReadInt32();
  // The negative test must come before the cast, which would turn -1 into a huge unsigned count.
  if (source.damaged() || optionCount < 0 || !source.Need(static_cast<uint64_t>(optionCount)))
    return false;
  // The list only grows: with fewer than three stored options, the remaining default entries stay.
  if (options.size() < static_cast<size_t>(optionCount)) {
    if (!ChargeCommandBytes(HeapBlockBytes(static_cast<uint64_t>(optionCount)))) return false;
    options.resize(static_cast<size_t>(optionCount));
  }
  for (int32_t i = 0; i < optionCount; ++i) options[static_cast<size_t>(i)] = source.ReadByte();
  source.Skip(1);
  return !source.damaged();
}

uint64_t EventPage::CopiedBytes() const {
  return TextHeapBytes(graphicFile.size()) + route.HeldBytes() + HeapBlockBytes(options.size());
}

int32_t EventPage::ConditionVariableId(int32_t id, int32_t eventId) {
  if (id >= 1000000 && id <= 1199999) id = SelfId(1000000, eventId, id);
  return RewriteAttribute(id, eventId);
}

int32_t EventPage::ConditionValueId(int32_t id, int32_t eventId) {
  // Narrower than the variable side: 1000000 to 1099999 pass through unchanged here.
  if (id >= 1100000 && id <= 1199999) id = SelfId(1000000, eventId, id);
  return RewriteAttribute(id, eventId);
}

bool EventPage::ConditionsMet(int32_t eventId, ConditionValueSource& values) const {
  for (int k = 0; k < 4; ++k) {
    uint8_t op = conditionOps[static_cast<size_t>(k)];
    // The first slot with bit 0 clear ends the check, so later slots are ignored and a default
    // page (0x20) passes.
    if ((op & 1) == 0) break;
    int32_t a = values.GetNumber(ConditionVariableId(conditionVariables[static_cast<size_t>(k)], eventId));
    int32_t b = values.GetNumber(ConditionValueId(conditionValues[static_cast<size_t>(k)], eventId));
    bool holds = false;
    // The high four bits pick the comparison: 0x21 is in use and tests a == b.
    switch (op >> 4) {
      case 0: holds = a > b; break;
      case 1: holds = a >= b; break;
      case 2: holds = a == b; break;
      case 3: holds = a <= b; break;
      case 4: holds = a < b; break;
      case 5: holds = a != b; break;
      // Every bit of b must be set in a: 6 against 2 holds, 4 against 2 does not.
      case 6: holds = (a & b) == b; break;
      default: holds = false; break;
    }
    if (!holds) return false;
  }
  return true;
}
