// Row operations of the Changeable database that the database commands use
// (reset, insert, copy), and the writing of its part of a save file. The
// members these rely on (SetFieldCount, ReadSaveData, the row writers) are
// declared with the database in gamedata/database/database.h.
#pragma once

#include <cstdint>

class Database;
class SaveBuffer;

// Rows a changeable type may hold in all.
inline constexpr int32_t kMaxChangeableRows = 10000;

// Resets one row of g_ChangeableDatabase to the fields' initial values.
// Reports a missing type and a negative data number; a row beyond the last
// changes nothing.
void ResetChangeableDbType(int32_t type, int32_t data);
// Inserts count new rows before row position of a g_ChangeableDatabase
// type (growing the type to position rows first when it is shorter). False
// without a report for negative arguments or more than 10,000 rows in all
// (the growth to position included); a missing type is reported. The data
// names are not changed.
bool InsertChangeableDbData(int32_t type, int32_t position, int32_t count);
// Copies row source onto row target (numbers always, texts unless target is
// source), growing the type when target is beyond its last row. False
// without a report for negative arguments, a target above 9,999 or a source
// beyond the last row.
bool CopyChangeableDbData(int32_t type, int32_t target, int32_t source);

// The changeable-database part of a save: marker byte 0x6F, int32 type count
// and every type, with g_DatabaseInSaveData set while it is written.
void WriteChangeableDatabaseSaveData(Database& database, SaveBuffer& out);
