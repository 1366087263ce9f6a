// The test-side writer of the database files (".dat" values and ".project"
// definitions): the inverse of the database loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/database/database.h"
#include "tests/support/game_file_writer.h"

namespace gamefiles {

// The stored form of one type in a ".dat" file.
enum class StoredTypeForm {
  Oldest,         // field count first; no marker, no name source
  NoNameSource,   // -1, field count
  WithNameSource  // marker (values.marker, forced to -2 or below), name source, field count
};

struct StoredDatabaseType {
  DatabaseTypeValues values;
  StoredTypeForm form = StoredTypeForm::WithNameSource;
};

// One stored type: slots, row count and rows (numbers, then texts), the
// row's cell counts taken from the slot codes.
void WriteDatabaseType(ByteWriter& w, const StoredDatabaseType& type);
// One type definition; the per-field part is left out for format 0xC0.
void WriteDatabaseTypeDef(ByteWriter& w, const DatabaseTypeDef& def, uint8_t formatByte);

// A whole ".dat" file with its 10-byte header (kind letter "M").
std::vector<uint8_t> MakeDatabaseDat(const std::vector<StoredDatabaseType>& types, const HeaderOptions& header,
                                     uint8_t formatByte = 0xC1, uint8_t endByte = 0xC1);
// A whole ".project" file; texts UTF-8 when utf8. With protectSeed 0..255
// the file is enciphered with that seed (the form used beside a ".dat"
// with an extended header); -1 leaves it plain.
std::vector<uint8_t> MakeDatabaseProject(const std::vector<DatabaseTypeDef>& defs, uint8_t formatByte, bool utf8,
                                         int protectSeed = -1);

// Both files of a database built in memory. An extended header protects
// the ".project" with the first byte of header.extraPayload (0 when empty).
struct DatabaseFiles {
  std::vector<uint8_t> dat;
  std::vector<uint8_t> project;
};
DatabaseFiles MakeDatabaseFiles(const Database& db, const HeaderOptions& header, uint8_t formatByte = 0xC1);

// Writes both files as folder + stem + ".dat" / ".project". False on failure.
bool WriteDatabaseFiles(const std::string& folder, const std::string& stem, const DatabaseFiles& files);

// A convenient type: fields given as slot codes, rows of numbers and texts,
// names. Field names default to "f0", "f1", ...; data names to "d0", ...
struct SimpleType {
  std::string name;
  std::vector<int32_t> slots;
  std::vector<std::vector<int32_t>> numbers;      // per row
  std::vector<std::vector<std::string>> strings;  // per row
  std::vector<std::string> fieldNames;
  std::vector<std::string> dataNames;
  std::vector<int32_t> initials;  // per field
  int32_t nameSource = 0;
};
// Appends the type (values and definition) to db.
void AddSimpleType(Database& db, const SimpleType& type);

// The text colours of a game's System database (type 12): white, yellow,
// then greys; the text entry reads its colours from the rows after 10.
SimpleType TextColoursType();

}  // namespace gamefiles
