// Common events: CommonEvent.dat and single ".common" import files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "gamedata/event_command.h"

class DataFileBuffer;

// A common event's lines, held as one list its holders share: the AutoRun
// queue and a reserved start run the list itself, where each took a copy
// (every AutoRun event's lines held twice, up to 256 MiB more, and a reserved
// event's once more while it ran). The precompiler prepares the list in
// place, so every holder runs the one prepared list, as the calls that run
// it by reference do. A new list (a reload reading the event again, an
// import, an assignment) leaves a holder running the old one with it, and a
// copy of the event takes its own list.
class CommonEventLines {
 public:
  using Lines = std::vector<EventCommandLine>;
  CommonEventLines(Lines lines = {}) : list_(std::make_shared<Lines>(std::move(lines))) {}
  CommonEventLines(std::initializer_list<EventCommandLine> lines) : CommonEventLines(Lines(lines)) {}
  CommonEventLines(const CommonEventLines& other) : CommonEventLines(*other.list_) {}
  CommonEventLines(CommonEventLines&& other) noexcept = default;
  // An assignment, of lines or of another event's, gives a new list.
  CommonEventLines& operator=(const CommonEventLines& other) {
    list_ = std::make_shared<Lines>(*other.list_);
    return *this;
  }
  CommonEventLines& operator=(CommonEventLines&& other) noexcept = default;

  // The list itself, for the readers and the precompiler that fill and
  // prepare it in place.
  operator const Lines&() const { return *list_; }
  operator Lines&() { return *list_; }
  const Lines& List() const { return *list_; }
  // The list for a holder that runs it.
  SharedCommandLines Shared() const { return list_; }

  size_t size() const { return list_->size(); }
  bool empty() const { return list_->empty(); }
  const EventCommandLine& operator[](size_t i) const { return (*list_)[i]; }
  EventCommandLine& operator[](size_t i) { return (*list_)[i]; }
  Lines::const_iterator begin() const { return list_->begin(); }
  Lines::const_iterator end() const { return list_->end(); }
  Lines::iterator begin() { return list_->begin(); }
  Lines::iterator end() { return list_->end(); }
  const EventCommandLine& back() const { return list_->back(); }
  EventCommandLine& back() { return list_->back(); }
  void resize(size_t n) { list_->resize(n); }
  void push_back(EventCommandLine line) { list_->push_back(std::move(line)); }
  Lines::iterator insert(Lines::const_iterator at, EventCommandLine line) { return list_->insert(at, std::move(line)); }
  template <typename Iterator>
  Lines::iterator insert(Lines::const_iterator at, Iterator first, Iterator last) {
    return list_->insert(at, first, last);
  }

 private:
  // Never null but in a list moved from.
  std::shared_ptr<Lines> list_;
};

enum class CommonEventTrigger : uint8_t { None = 0, AutoRun = 1, ParallelWhileTrue = 2, ParallelAlways = 3 };

struct CommonEvent {
  int32_t id = 0;
  std::string name;
  std::u16string wideName;
  uint8_t trigger = 0x20;  // low nibble CommonEventTrigger, high nibble CompareOp
  int32_t conditionVariable = 2000000;
  int32_t conditionValue = 0;
  uint8_t extraByte1 = 0;
  uint8_t extraByte2 = 0;
  CommonEventLines commands{EventCommandLine{}};
  std::vector<uint8_t> noteBytes{0};
  std::string noteText;
  std::u16string wideNoteText;
  std::vector<std::string> textSettings = std::vector<std::string>(11);
  std::vector<std::u16string> wideTextSettings = std::vector<std::u16string>(11);
  std::vector<uint8_t> extraBytes = std::vector<uint8_t>(10, 0);
  std::vector<std::vector<std::string>> textLists = std::vector<std::vector<std::string>>(10);
  std::vector<std::vector<std::u16string>> wideTextLists = std::vector<std::vector<std::u16string>>(10);
  std::vector<std::vector<int32_t>> valueLists = std::vector<std::vector<int32_t>>(10);
  std::vector<int32_t> values = std::vector<int32_t>(5, 0);
  std::vector<std::string> slotNames = std::vector<std::string>(100);
  std::vector<std::u16string> wideSlotNames = std::vector<std::u16string>(100);
  int32_t extraValue = 0;
  std::string extraText;
  std::u16string wideExtraText;
  int32_t returnSlot = -1;
  std::string returnLabel;
  std::u16string wideReturnLabel;
  // Bytes its command lines take in memory, as counted when they were read
  // (CommandMeter), and what preparing them added (their targets and slots;
  // a read sets it to 0, the lines it reads are plain).
  int64_t commandBytes = 0;
  int64_t preparedBytes = 0;

  CommonEventTrigger TriggerKind() const { return static_cast<CommonEventTrigger>(trigger & 0x0F); }
  int32_t TriggerCompareOp() const { return trigger >> 4; }

  // Reads one stored common event. False when a marker is zero (the stored
  // event is damaged) or when the data is damaged (buffer.damaged() tells
  // the two apart: it is set for data past the end, bad counts, a refused
  // route or an event without command lines).
  bool Read(DataFileBuffer& source);
};

// A deque: a ".common" import appends while contexts run the lines of
// earlier events by reference, and appending never moves those.
extern std::deque<CommonEvent> g_CommonEvents;

// Bytes the command lines of g_CommonEvents take in memory (a sum over at
// most the common-event budget's events, not over their lines).
int64_t CommonEventCommandBytes();

// Grows or shrinks g_CommonEvents to count and numbers every event by index.
void ResizeCommonEventList(int32_t count);

enum class CommonEventLoadResult { Ok, Missing, BadFormat, BadEndByte, DamagedEvent, Damaged, TooLarge };

// Loads dataFolder + fileName (callers pass "BasicData/CommonEvent.dat").
// 1 on success, 0 on failure, with the failure's message box; a damaged file
// takes the damaged-file path.
int LoadCommonEvents(const std::string& dataFolder, const std::string& fileName);
CommonEventLoadResult LoadCommonEventsWithResult(const std::string& dataFolder, const std::string& fileName);
// Parses a whole CommonEvent.dat held in `buffer` into g_CommonEvents.
// Shows the box of a zero-marker event (naming displayName); no message for
// Damaged or for TooLarge (lines past the event-command budget, counted
// with the loaded map's).
CommonEventLoadResult ParseCommonEvents(DataFileBuffer& buffer, const std::string& displayName);

// Magic numbers of ".common" import files.
inline constexpr int32_t kCommonImportMagic = 0x030C386C;      // code-page texts
inline constexpr int32_t kCommonImportMagicUtf8 = 0x030C386D;  // UTF-8 texts

// Imports the common events of a ".common" file at firstIndex (callers pass
// the size of g_CommonEvents, so they are appended). Returns the number
// imported; -1 when the file is missing, not a common-event list, damaged or
// holds more lines than the event-command budget leaves (reported as too
// large; the game goes on); then g_CommonEvents is unchanged.
int32_t ImportCommonEvents(const std::string& path, int32_t firstIndex);
// The same from a file already in `buffer`, without a report; `tooLarge`
// (when given) tells a refusal for the event-command budget.
int32_t ParseCommonEventImport(DataFileBuffer& buffer, int32_t firstIndex, bool* tooLarge = nullptr);
