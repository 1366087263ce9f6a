// The command families: each file of this folder registers the handlers of
// one family of event commands (see interpreter/command_dispatch.h for the
// handler API), and the hooks that the frame run calls into a family.
#pragma once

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

// Hooks of the frame run.
// string_input.cpp: serves the context's open text input for this frame;
// true while it is still being edited (the context's frame ends there).
bool ServeTextInput(EventContext& context);
// string_input.cpp: the typing source of the string operation command:
// opens the text entry for target (cur: the text kept before the typed one).
// False while another context's entry is open (the line runs again).
bool OpenTextInput(EventContext& context, const EventCommandLine& line, int32_t target, const std::string& cur);
// string_input.cpp: closes an open text input as cancelled (stop request):
// its text is stored unchanged into its target.
void CloseTextInput(EventContext& context);
// input.cpp: the key-input command's wait, once per frame while waitKey is set.
void PollKeyInputWait(EventContext& context);
