// The command dispatch: every event-command code, its handler and its kind,
// and the argument decoding that handlers share.
//
// Handler API (how a family file provides its commands):
// - A handler is `bool Handler(EventContext& context, const EventCommandLine& line)`;
//   `line` is the line being executed (context.currentLine), args[0] its code.
// - Kind Continue: the dispatch goes on with the next line in the same frame
//   (each line counts one step against the step limit); the result is ignored.
//   Kind Return: the result goes back to RunFrame: true, the line is done and
//   the frame goes on after the waits are tested again; false, the same line
//   runs again next frame.
// - To make line k run next, call context.JumpTo(k) (line := k - 1, because
//   the dispatch advances before it executes). Jumps outside the list end it.
// - Read and write every value id through context.GetNumber / SetNumber /
//   GetString / SetString (they rewrite this event's and this common event's
//   ids); the decoding helpers below do that too.
// - One file per family in interpreter/commands/, named for the family; the
//   file defines `void Register<Family>Commands()` (declared in
//   commands/command_families.h, called once by the dispatch) which calls
//   RegisterCommand for each of its codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/event_command.h"
#include "gamedata/value_ids.h"

class EventContext;

// The command codes of the dispatch.
namespace EventCommandCode {
inline constexpr int32_t EndOfList = -1;
inline constexpr int32_t Message = 101;
inline constexpr int32_t Choices = 102;
inline constexpr int32_t Comment = 103;
inline constexpr int32_t ForceCloseChoice = 104;
inline constexpr int32_t ForceCloseMessage = 105;
inline constexpr int32_t DebugText = 106;
inline constexpr int32_t ClearDebugText = 107;
inline constexpr int32_t VariableBranch = 111;
inline constexpr int32_t StringBranch = 112;
inline constexpr int32_t VariableOperation = 121;
inline constexpr int32_t StringOperation = 122;
inline constexpr int32_t KeyInput = 123;
inline constexpr int32_t VariableOperationPlus = 124;
inline constexpr int32_t AutoInput = 125;
inline constexpr int32_t InputControl = 126;
inline constexpr int32_t Transfer = 130;
inline constexpr int32_t Sound = 140;
inline constexpr int32_t SynthSpeech = 141;
inline constexpr int32_t Picture = 150;
inline constexpr int32_t ColorTone = 151;
inline constexpr int32_t Transition = 160;
inline constexpr int32_t PrepareTransition = 161;
inline constexpr int32_t RunTransition = 162;
inline constexpr int32_t Loop = 170;
inline constexpr int32_t LoopBreak = 171;
inline constexpr int32_t StopEvent = 172;
inline constexpr int32_t EraseEvent = 173;
inline constexpr int32_t ReturnToTitle = 174;
inline constexpr int32_t EndGame = 175;
inline constexpr int32_t LoopContinue = 176;
inline constexpr int32_t FreezeScreen = 177;
inline constexpr int32_t UnfreezeScreen = 178;
inline constexpr int32_t LoopTimes = 179;
inline constexpr int32_t Wait = 180;
inline constexpr int32_t MoveRoute = 201;
inline constexpr int32_t WaitForMoves = 202;
inline constexpr int32_t CallCommonEvent = 210;
inline constexpr int32_t ReserveEvent = 211;
inline constexpr int32_t Label = 212;
inline constexpr int32_t JumpToLabel = 213;
inline constexpr int32_t SaveLoad = 220;
inline constexpr int32_t ReadSaveFileValue = 221;
inline constexpr int32_t WriteSaveFileValue = 222;
inline constexpr int32_t AutoMoveDuringEventsOn = 230;
inline constexpr int32_t AutoMoveDuringEventsOff = 231;
inline constexpr int32_t ChipSetting = 240;
inline constexpr int32_t SwitchTileset = 241;
inline constexpr int32_t RewriteTiles = 242;
inline constexpr int32_t DbOperation = 250;
inline constexpr int32_t DbCsv = 251;
inline constexpr int32_t DbInsertRemove = 252;
inline constexpr int32_t Download = 260;
inline constexpr int32_t PartyChange = 270;
inline constexpr int32_t ShakeScreen = 280;
inline constexpr int32_t ScrollScreen = 281;
inline constexpr int32_t Effect = 290;
inline constexpr int32_t CallCommonEventByName = 300;
inline constexpr int32_t BranchCase = 401;
inline constexpr int32_t ChoiceCase = 402;
inline constexpr int32_t BranchElse = 420;
inline constexpr int32_t ChoiceElse = 421;
inline constexpr int32_t LoopEnd = 498;
inline constexpr int32_t BranchEnd = 499;
inline constexpr int32_t FileOperation = 1000;
inline constexpr int32_t RestartGame = 1001;
inline constexpr int32_t StopForegroundEvent = 1002;
inline constexpr int32_t SystemCommand = 10001;
}  // namespace EventCommandCode

// Every code the dispatch knows, in code order (all are registered).
const std::vector<int32_t>& DispatchedCommandCodes();

enum class HandlerKind : uint8_t {
  NoEffect,  // comments, labels and unknown codes
  Continue,  // C: the dispatch loop goes on
  Return,    // R: the result goes back to RunFrame
  EndList,   // the end-of-list line and the stop-foreground command: run, then return true
};
using CommandHandler = bool (*)(EventContext& context, const EventCommandLine& line);

// Registers (or replaces) the handler of a code.
void RegisterCommand(int32_t code, HandlerKind kind, CommandHandler handler);

struct CommandEntry {
  HandlerKind kind = HandlerKind::NoEffect;
  CommandHandler handler = nullptr;
};
// The entry of a code (NoEffect for codes nobody registered).
const CommandEntry& FindCommand(int32_t code);

// ---- Shared argument decoding ----

// args[i], or 0 when the line is shorter (malformed lines read as 0).
inline int32_t Arg(const EventCommandLine& line, size_t i) { return i < line.args.size() ? line.args[i] : 0; }
// strings[i], or an empty text.
const std::string& StringArg(const EventCommandLine& line, size_t i);
// The error box of a path a command was given that would leave the game's
// folders (absolute, a drive, "..", a link out), naming it as written.
void ReportPathOutsideGame(const std::string& path);
// The value of the value id in args[i] (a literal below 1,000,000 is itself).
int32_t ArgValue(EventContext& context, const EventCommandLine& line, size_t i);
// The value id args[i] names: args[i] itself, or with `indirect` the id
// held by the variable args[i] names (the commands' indirect-target bits).
int32_t IdArg(EventContext& context, const EventCommandLine& line, size_t i, bool indirect);
// The branch-result slot of a line's indent; null for a negative indent
// (damaged data).
int32_t* BranchSlot(EventContext& context, const EventCommandLine& line);
// A field of `bits` bits at bit `shift` of a packed option word.
inline int32_t Field(int32_t word, int shift, int bits) {
  return static_cast<int32_t>((static_cast<uint32_t>(word) >> shift) & ((1u << bits) - 1u));
}
inline bool Flag(int32_t word, uint32_t mask) { return (static_cast<uint32_t>(word) & mask) != 0; }
// A value id range first..last of a command: the ids themselves (not
// values), with first + offset for each offset 0..count; count below 0 counts
// as 0.
inline int32_t RangeCount(int32_t count) { return count < 0 ? 0 : count; }
// The leading decimal integer of a text: blanks skipped, an optional sign,
// then digits up to the first other character (0 without digits); values
// beyond int32 wrap as the digits are read.
int32_t LeadingInteger(const std::string& text);
// A number read from any id: a number id by value, a text id as the leading
// integer of its text.
int32_t ReadNumberOrTextValue(EventContext& context, int32_t id);

// How two numbers are compared (branch conditions, AutoRun conditions).
namespace CompareOp {
inline constexpr int32_t Greater = 0;
inline constexpr int32_t GreaterEqual = 1;
inline constexpr int32_t Equal = 2;
inline constexpr int32_t LessEqual = 3;
inline constexpr int32_t Less = 4;
inline constexpr int32_t NotEqual = 5;
inline constexpr int32_t AllBitsSet = 6;  // (a & b) == b
}  // namespace CompareOp
// The comparison op of a and b; codes 7 and above never hold.
bool CompareValues(int32_t op, int32_t a, int32_t b);

// The value ids' ranges (ValueId) are declared in gamedata/value_ids.h.
