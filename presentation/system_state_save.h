// The system-state part of a save file: its writer and reader (every format
// version from 96 to the current one), and the registration of its owner.
#pragma once

class SaveBuffer;
struct Game_SystemState;

// Appends the part (both passes of a write give the same bytes).
void WriteSystemStateSaveData(const Game_SystemState& state, SaveBuffer& out);
// Reads the part into state. `live`: the record is the running game's, so
// the mouse cursor and the interface language follow it at once. False on
// a shortage (the overrun flag set) or a count the bytes left cannot hold.
bool ReadSystemStateSaveData(Game_SystemState& state, SaveBuffer& in, bool live);

// The input switches the input-control command changes travel with a save
// as the record's copy: the save command copies them in before saving, and
// a load gives them back to the input manager (exact inverses).
void CopyInputEnablesToSystemState(Game_SystemState& state);
void RestoreInputEnablesFromSystemState(const Game_SystemState& state);

// Makes the system-state record the owner of its save part.
void RegisterSystemStateSavePart();
