// Event command lines and move routes: the records every stored command list
// and route is made of, with their readers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ByteReader;
class DataFileBuffer;

// Bits of MoveRoute::routeOptions.
enum MoveRouteOption : uint8_t { kRouteRepeat = 0x01, kRouteSkipBlocked = 0x02 };

// The end-of-list code written into the last line of every stored list.
inline constexpr int32_t kEndOfListCode = -1;

struct MoveCommand {
  uint8_t code = 0;
  std::vector<int32_t> args;  // at most 255
  std::string text;           // at most 254 bytes, stored unchanged

  // Reads one stored command. False when the source runs out.
  bool Read(ByteReader& source);
};

struct MoveRoute {
  // Most commands a stored route may hold.
  static constexpr int32_t kMaxCommands = 65536;

  uint8_t moveType = 0;
  uint8_t animSpeed = 3;
  uint8_t moveSpeed = 3;
  uint8_t moveFrequency = 3;
  uint8_t characterOptions = 3;
  uint8_t routeOptions = kRouteSkipBlocked;
  std::vector<MoveCommand> commands;

  // Reads a stored route (data file or save buffer: the forms are the same).
  // False when the command count is refused (above 65,536 or negative; the
  // commands stay as they were) or the source runs out.
  bool Read(ByteReader& source);
  // Appends the stored form (the save-file form is the same). Arguments past
  // 255 and text past 254 bytes are cut.
  void AppendStored(std::vector<uint8_t>& out) const;
  // Size in bytes of the stored form.
  size_t StoredSize() const;
  // Bytes its commands take in memory (what Read counts).
  uint64_t HeldBytes() const;
};

// When the prepared slots of a line were resolved: the storage generation
// they were resolved at (0: not yet; the interpreter resolves them before
// use) and the common event whose own slots they name. A copied line
// resolves again, because its literal operands point into the arguments of
// the line it was copied from.
struct PreparedSlotStamp {
  uint64_t generation = 0;
  int32_t commonEvent = -1;

  PreparedSlotStamp() = default;
  PreparedSlotStamp(const PreparedSlotStamp& other) : commonEvent(other.commonEvent) {}
  PreparedSlotStamp& operator=(const PreparedSlotStamp& other) {
    generation = 0;
    commonEvent = other.commonEvent;
    return *this;
  }
  PreparedSlotStamp(PreparedSlotStamp&&) noexcept = default;
  PreparedSlotStamp& operator=(PreparedSlotStamp&&) noexcept = default;
};

struct EventCommandLine {
  std::vector<int32_t> args{0};  // args[0] is the command code
  int8_t indent = 0;
  std::vector<std::string> strings;
  std::vector<std::u16string> wideStrings;  // left empty by the readers
  std::vector<MoveRoute> moveRoutes;        // none or exactly one
  std::vector<int32_t> targets;             // filled by the precompiler
  // Filled by the precompiler; the slots are a cache of storage addresses
  // that the interpreter resolves again when the storage moved.
  mutable std::vector<int32_t*> slots;
  mutable PreparedSlotStamp slotStamp;

  int32_t Code() const { return args.empty() ? 0 : args[0]; }

  // Reads one stored line into this line (which should be new). False when
  // the stored line is damaged: a count byte of 128 or more, data past the
  // end of the buffer, or a refused move route. The caller fails the file.
  bool Read(DataFileBuffer& source);
};

// A command list that its holders share and never change: a map event's
// pages, the contexts running them (page calls, parallel restarts, starts,
// save snapshots) and the AutoRun queue hold the one list, so a page
// calling itself 1,000 deep holds its lines once, not 1,000 times (a page of
// 10,003 lines took 2 GB). A holder keeps the list it started alive, so a
// page change or a map change never changes the lines a running call sees.
using SharedCommandLines = std::shared_ptr<const std::vector<EventCommandLine>>;
SharedCommandLines ShareCommandLines(std::vector<EventCommandLine> lines);
// The one list without lines (what an event without an active page holds).
const SharedCommandLines& NoCommandLines();

// Counts, while it lives, the bytes the command lines and move routes read
// take in memory (records, their allocations and texts), against the room it
// is given out of the event-command budget. The readers charge each count
// before they allocate from it and refuse the list or route that would pass
// the room, as damaged; Passed() tells the caller that the file was refused
// for its size. One meter counts at a time; without one nothing is counted
// (saves, whose routes their own budgets bound). `copies`: how many times
// the caller holds what is read.
class CommandMeter {
 public:
  explicit CommandMeter(int64_t room, int64_t copies = 1);
  ~CommandMeter();
  CommandMeter(const CommandMeter&) = delete;
  CommandMeter& operator=(const CommandMeter&) = delete;

  // Bytes counted so far (all copies).
  int64_t Used() const { return used_; }
  bool Passed() const { return passed_; }
  // Counts `bytes` more (of one copy); false once the room is passed.
  bool Charge(uint64_t bytes);

 private:
  int64_t room_;
  int64_t copies_;
  int64_t used_ = 0;
  bool passed_ = false;
  CommandMeter* outer_;
};

// Counts `bytes` more on the meter counting now (true without one): the
// readers of the records that hold lines charge them as the lines do.
bool ChargeCommandBytes(uint64_t bytes);
// Bytes the allocator takes for a block of `requested` bytes: its smallest
// block, step and overhead (a vector of one number takes 32 bytes, not 4).
constexpr uint64_t HeapBlockBytes(uint64_t requested) {
  constexpr uint64_t kMinHeapBlock = 32, kHeapStep = 16, kHeapOverhead = 8;
  if (requested == 0) return 0;
  const uint64_t block = (requested + kHeapOverhead + kHeapStep - 1) / kHeapStep * kHeapStep;
  return block < kMinHeapBlock ? kMinHeapBlock : block;
}
// Bytes a text of `length` bytes takes beside its std::string record (none
// up to 15 bytes, which live inside it).
constexpr uint64_t TextHeapBytes(uint64_t length) {
  constexpr uint64_t kInlineTextBytes = 15;
  return length > kInlineTextBytes ? HeapBlockBytes(length + 1) : 0;
}

// Bytes the lines of the loaded map take (all their copies), recorded by the
// map reader: a map left for another gives them back when the next is read.
int64_t LoadedMapCommandBytes();
void SetLoadedMapCommandBytes(int64_t bytes);

// Reads `count` stored lines into `lines` (replacing them) and writes the
// end-of-list code into the last one. False when count < 1 (a list without
// lines cannot end), when the count cannot fit in the remaining bytes, or
// when a line is damaged.
bool ReadCommandList(DataFileBuffer& source, int32_t count, std::vector<EventCommandLine>& lines);
