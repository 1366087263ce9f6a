/*
 * Reads stored event command lines and move routes into memory, writes routes back, and counts the
 * memory that reading takes. ReadCommandList reads line by line, a line reads its route, and a
 * route its commands; the first failure ends the whole read and leaves partly filled records
 * behind. Before a list is allocated, its count is held against the bytes left in the source and
 * then charged to the active meter. That meter is a global the readers reach through
 * ChargeCommandBytes, so a caller sets a limit by keeping a CommandMeter alive around the read.
 */
#include "gamedata/event_command.h"

#include <cstddef>
#include <utility>

#include "gamedata/data_file.h"

namespace {
// Smallest stored sizes, used to refuse counts that cannot fit.
constexpr uint64_t kMinStoredMoveCommand = 3;  // code, arg count, text length
constexpr uint64_t kMinStoredLine = 4;         // arg count, indent, string count, route flag

CommandMeter* g_activeCommandMeter = nullptr;
int64_t g_loadedMapCommandBytes = 0;

// Lowest byte first: 258 is written as 2, 1, 0, 0. The unsigned copy makes -1 four bytes of 255.
void PutInt32(std::vector<uint8_t>& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  out.push_back(static_cast<uint8_t>(u));
  out.push_back(static_cast<uint8_t>(u >> 8));
  out.push_back(static_cast<uint8_t>(u >> 16));
  out.push_back(static_cast<uint8_t>(u >> 24));
}
}  // namespace

bool ChargeCommandBytes(uint64_t bytes) { return g_activeCommandMeter == nullptr || g_activeCommandMeter->Charge(bytes); }

SharedCommandLines ShareCommandLines(std::vector<EventCommandLine> lines) {
  // The move takes over the vector's buffer; copying the lines here would reset each slotStamp to
  // generation 0.
  return std::make_shared<const std::vector<EventCommandLine>>(std::move(lines));
}

const SharedCommandLines& NoCommandLines() {
  static const SharedCommandLines none = ShareCommandLines({});
  return none;
}

// Meters nest: the new one takes over until its destructor puts the outer one back, so they must
// end in reverse order of creation. What the inner one counts is not added to the outer. Copies
// below 1 count as 1, which also keeps the division in Charge from dividing by zero.
CommandMeter::CommandMeter(int64_t room, int64_t copies)
    : room_(room), copies_(copies < 1 ? 1 : copies), outer_(g_activeCommandMeter) {
  g_activeCommandMeter = this;
}

CommandMeter::~CommandMeter() { g_activeCommandMeter = outer_; }

bool CommandMeter::Charge(uint64_t bytes) {
  // One refusal is final: even a smaller charge that would still fit fails afterwards.
  if (passed_) return false;
  // A claimed count may ask for far more than any room: compared before the
  // product is formed.
  const uint64_t left = room_ > used_ ? static_cast<uint64_t>(room_ - used_) : 0;
  // With 100 bytes of room and 3 copies, 100 / 3 gives 33: a charge of 33 uses 99, and one of 34
  // is refused. Past this test the product is at most what is left, so it cannot overflow.
  if (bytes > left / static_cast<uint64_t>(copies_)) {
    passed_ = true;
    return false;
  }
  used_ += static_cast<int64_t>(bytes) * copies_;
  return true;
}

int64_t LoadedMapCommandBytes() { return g_loadedMapCommandBytes; }
void SetLoadedMapCommandBytes(int64_t bytes) { g_loadedMapCommandBytes = bytes; }

bool MoveCommand::Read(ByteReader& source) {
  code = source.ReadByte();
  uint8_t argCount = source.ReadByte();
  if (!source.Need(uint64_t{argCount} * 4)) return false;
  if (!ChargeCommandBytes(HeapBlockBytes(uint64_t{argCount} * sizeof(int32_t)))) return false;
  args.resize(argCount);
  for (auto& a : args) a = source.ReadInt32();
  uint8_t textLength = source.ReadByte();
  text = source.ReadZeroCutBytes(textLength);
  // Charged after reading, because the length kept is known only once the text has been cut.
  if (!ChargeCommandBytes(TextHeapBytes(text.size()))) return false;
  return !source.damaged();
}

bool MoveRoute::Read(ByteReader& source) {
  // The stored order differs from the order of the struct's fields; AppendStored must write the
  // same sequence.
  animSpeed = source.ReadByte();
  moveSpeed = source.ReadByte();
  moveFrequency = source.ReadByte();
  moveType = source.ReadByte();
  characterOptions = source.ReadByte();
  routeOptions = source.ReadByte();
  int32_t count = source.ReadInt32();
  if (source.damaged()) return false;
  // The six fields above have already been overwritten when a count is refused here.
  if (count < 0 || count > kMaxCommands) return false;
  if (!source.Need(static_cast<uint64_t>(count) * kMinStoredMoveCommand)) return false;
  if (!ChargeCommandBytes(HeapBlockBytes(static_cast<uint64_t>(count) * sizeof(MoveCommand)))) return false;
  commands.assign(static_cast<size_t>(count), MoveCommand{});
  for (auto& command : commands) {
    if (!command.Read(source)) return false;
  }
  return true;
}

void MoveRoute::AppendStored(std::vector<uint8_t>& out) const {
  out.push_back(animSpeed);
  out.push_back(moveSpeed);
  out.push_back(moveFrequency);
  out.push_back(moveType);
  out.push_back(characterOptions);
  out.push_back(routeOptions);
  PutInt32(out, static_cast<int32_t>(commands.size()));
  for (const auto& c : commands) {
    out.push_back(c.code);
    size_t argCount = c.args.size() > 255 ? 255 : c.args.size();
    out.push_back(static_cast<uint8_t>(argCount));
    for (size_t i = 0; i < argCount; ++i) PutInt32(out, c.args[i]);
    size_t textLength = c.text.size() > 254 ? 254 : c.text.size();
    // The length byte counts the closing zero, so text stops at 254 to keep it within 255; an
    // empty text is stored as length 1 and a zero.
    out.push_back(static_cast<uint8_t>(textLength + 1));
    out.insert(out.end(), c.text.begin(), c.text.begin() + static_cast<std::ptrdiff_t>(textLength));
    out.push_back(0);
  }
}

size_t MoveRoute::StoredSize() const {
  // Six option bytes and the four of the command count. This sum has to follow AppendStored, cuts
  // included: a command with two arguments and the text "ab" adds 3 + 8 + 2 + 1 = 14.
  size_t size = 10;
  for (const auto& c : commands) {
    size += 3 + 4 * (c.args.size() > 255 ? 255 : c.args.size()) +
            (c.text.size() > 254 ? 254 : c.text.size()) + 1;
  }
  return size;
}

uint64_t MoveRoute::HeldBytes() const {
  // Uses the same block formulas as the charges in Read, so a change to one belongs in the other.
  uint64_t bytes = HeapBlockBytes(commands.size() * sizeof(MoveCommand));
  for (const MoveCommand& c : commands)
    bytes += HeapBlockBytes(c.args.size() * sizeof(int32_t)) + TextHeapBytes(c.text.size());
  return bytes;
}

bool EventCommandLine::Read(DataFileBuffer& source) {
  int8_t argCount = source.ReadInt8();
  if (source.damaged() || argCount < 0) return false;
  if (!source.Need(static_cast<uint64_t>(argCount) * 4)) return false;
  // A line without arguments keeps the one its record starts with.
  const uint64_t argSlots = argCount > 0 ? static_cast<uint64_t>(argCount) : 1;
  if (!ChargeCommandBytes(HeapBlockBytes(argSlots * sizeof(int32_t)))) return false;
  args.resize(static_cast<size_t>(argCount));
  for (auto& a : args) a = source.ReadInt32();
  indent = source.ReadInt8();
  int8_t stringCount = source.ReadInt8();
  if (source.damaged() || stringCount < 0) return false;
  if (!source.Need(static_cast<uint64_t>(stringCount) * 4)) return false;
  if (!ChargeCommandBytes(HeapBlockBytes(static_cast<uint64_t>(stringCount) * sizeof(std::string)))) return false;
  strings.resize(static_cast<size_t>(stringCount));
  for (auto& s : strings) {
    s = source.ReadText();
    if (source.damaged() || !ChargeCommandBytes(TextHeapBytes(s.size()))) return false;
  }
  int8_t routeFlag = source.ReadInt8();
  if (source.damaged()) return false;
  if (routeFlag > 0) {
    if (!ChargeCommandBytes(HeapBlockBytes(sizeof(MoveRoute)))) return false;
    moveRoutes.resize(1);
    if (!moveRoutes[0].Read(source)) return false;
  }
  return true;
}

bool ReadCommandList(DataFileBuffer& source, int32_t count, std::vector<EventCommandLine>& lines) {
  lines.clear();
  if (count < 1) return false;
  if (!source.Need(static_cast<uint64_t>(count) * kMinStoredLine)) return false;
  if (!ChargeCommandBytes(HeapBlockBytes(static_cast<uint64_t>(count) * sizeof(EventCommandLine)))) return false;
  lines.resize(static_cast<size_t>(count));
  for (auto& line : lines) {
    if (!line.Read(source)) return false;
  }
  // A last line stored without arguments has no slot for the code, so it gets one; its Read has
  // already charged for that slot. In any other last line the code replaces the command that was
  // stored there.
  if (lines.back().args.empty()) lines.back().args.resize(1);
  lines.back().args[0] = kEndOfListCode;
  return true;
}
