// The command families: each file of this folder registers the handlers of
// one family of event commands (see interpreter/command_dispatch.h for the
// handler API), and the hooks that the frame run calls into a family.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gamedata/event_command.h"

class EventContext;

// Registration, one function per family file (called once by the dispatch).
void RegisterMessageCommands();               // messages.cpp: 101, 102, 104, 105
void RegisterCommonEventCommands();           // common_events.cpp: 210, 211, 300
void RegisterDebugTextCommands();             // debug_text.cpp: 106, 107
void RegisterBranchCommands();                // branches.cpp: 111, 112
void RegisterVariableCommands();              // variables.cpp: 121
void RegisterStringOperationCommands();       // string_operation.cpp: 122
void RegisterVariableOperationPlusCommands(); // variable_operation_plus.cpp: 124
void RegisterInputCommands();                 // input.cpp: 123, 125, 126
void RegisterEventControlCommands();          // event_control.cpp: 172..178, 180, 201, 202
void RegisterBranchLoopLabelCommands();       // branch_loop_label.cpp: 170, 171, 176, 179, 212, 213, 401..499
void RegisterTransferCommands();              // transfer.cpp: 130
void RegisterSoundCommands();                 // sound.cpp: 140, 141
void RegisterPictureCommands();               // pictures.cpp: 150
void RegisterToneTransitionCommands();        // tone_transition.cpp: 151, 160, 161, 162
void RegisterTileCommands();                  // tiles.cpp: 230, 231, 240, 241, 242
void RegisterDatabaseCommands();              // database.cpp: 250, 251, 252
void RegisterPartyCommands();                 // party.cpp: 270
void RegisterShakeScrollCommands();           // shake_scroll.cpp: 280, 281
void RegisterEffectCommands();                // effects.cpp: 290
void RegisterSaveLoadCommands();              // save_load.cpp: 220, 221, 222
void RegisterDownloadCommands();              // download.cpp: 260
void RegisterFileOperationCommands();         // file_operation.cpp: 1000
void RegisterSystemCommands();                // system_commands.cpp: 1001, 1002, 10001

// variables.cpp: the variable operation by a chosen walk. Two fast walks
// stand beside the plain range walk they replace and give the same results:
// the cells of a held database row walked in place, and a line without a
// range on its direct path. The command's handler takes the default walk on
// a path of its own that chooses nothing; the plain walk stays callable
// here so that a test compares them and a benchmark measures both.
struct VariableOperationWalk {
  bool heldRowsInPlace = true;
  bool loneTargetsDirect = true;
};
void OperateOnVariables(EventContext& context, const EventCommandLine& line, VariableOperationWalk walk);

// Hooks of the frame run.
// string_input.cpp: serves the context's open text input for this frame;
// true while it is still being edited (the context's frame ends there).
bool ServeTextInput(EventContext& context);
// string_input.cpp: the typing source of the string operation command:
// opens the text entry for target (cur: the text kept before the typed one).
// False while another context's entry is open (the line runs again). *keep is
// the text the command stores now: empty while the entry is open, cur when
// the platform refused the entry.
bool OpenTextInput(EventContext& context, const EventCommandLine& line, int32_t target, const std::string& cur,
                   std::string* keep);
// string_input.cpp: closes an open text input as cancelled (stop request):
// its text is stored unchanged into its target.
void CloseTextInput(EventContext& context);
// tone_transition.cpp: the run-transition command's step (also taken by a
// load into the running game): the screen captured unless a capture is
// prepared, then the transition started; false while one runs already.
bool RunScreenTransition();
// input.cpp: the key-input command's wait, once per frame while waitKey is set.
void PollKeyInputWait(EventContext& context);

// tiles.cpp: chip numbers between the old numbering (16 autotile slots, data
// before 230 or not UTF-8) and tile indices: direction 1 old to new, -1 new
// to old (old autotile slots 16..31 have no old number: -1); newer data and
// other directions keep the chip.
int32_t ConvertChipNumber(int32_t chip, int32_t direction);
// tiles.cpp: the corner kind of an autotile corner from whether its vertical,
// horizontal and diagonal neighbours are the same autotile: 0 neither side,
// 1 only vertical, 2 only horizontal, 3 both sides but not the diagonal, 4 all.
int32_t AutotileCornerKind(bool vertical, bool horizontal, bool diagonal);
// tiles.cpp: the four corner digits (top-left, top-right, bottom-left,
// bottom-right) of a 3x3 neighbourhood of same-autotile flags, row by row
// from the top (index (dx + 1) + 3 (dy + 1)).
int32_t AutotileCode(const std::array<bool, 9>& same);
// transfer.cpp: starts the screen transition with the stored settings from
// the captured screen (the prepared capture is used up; a rule image that
// the new one replaces is released).
