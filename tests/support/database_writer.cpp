/*
 * Serialises databases into their value and definition files, and builds small ones to feed it.
 * MakeDatabaseFiles sends the type values through MakeDatabaseDat and the definitions through
 * MakeDatabaseProject, both writing into a ByteWriter whose text encoding is set before any text
 * is written. The two files carry parallel lists: a type's values and its definition share an
 * index, which AddSimpleType keeps by appending to both. Lists of variable length are preceded by
 * their count, while row cells take theirs from the field slots.
 */
#include "tests/support/database_writer.h"

#include <algorithm>

#include "services/crt_random.h"

namespace gamefiles {

void WriteDatabaseType(ByteWriter& w, const StoredDatabaseType& type) {
  const DatabaseTypeValues& v = type.values;
  switch (type.form) {
    case StoredTypeForm::Oldest: break;
    case StoredTypeForm::NoNameSource: w.I32(-1); break;
    case StoredTypeForm::WithNameSource:
      // A marker of -1 would read as the form without a name source, and 0 or more as a field
      // count, so anything above -2 is lowered to -2: 5 becomes -2, while -4 stays.
      w.I32(std::min(v.marker, -2));
      w.I32(v.nameSource);
      break;
  }
  w.I32(static_cast<int32_t>(v.fieldSlots.size()));
  for (int32_t slot : v.fieldSlots) w.I32(slot);
  // Rows carry no cell counts of their own, so each must have exactly the number the slots imply.
  // Short rows are filled with 0 or empty text and surplus cells are dropped: numbers {7} with two
  // number cells are written as 7, 0.
  const size_t n = static_cast<size_t>(v.NumberCellCount());
  const size_t s = static_cast<size_t>(v.StringCellCount());
  w.I32(static_cast<int32_t>(v.data.size()));
  for (const DatabaseData& row : v.data) {
    for (size_t k = 0; k < n; ++k) w.I32(k < row.numbers.size() ? row.numbers[k] : 0);
    for (size_t k = 0; k < s; ++k) w.Text(k < row.strings.size() ? row.strings[k] : std::string());
  }
}

void WriteDatabaseTypeDef(ByteWriter& w, const DatabaseTypeDef& def, uint8_t formatByte) {
  w.Text(def.name);
  w.I32(static_cast<int32_t>(def.fieldNames.size()));
  for (const auto& t : def.fieldNames) w.Text(t);
  w.I32(static_cast<int32_t>(def.dataNames.size()));
  for (const auto& t : def.dataNames) w.Text(t);
  w.Text(def.typeText);
  if (formatByte == 0xC0) return;
  // The smaller length keeps the written count equal to the bytes that follow when the two lists
  // differ.
  const size_t fields = std::min<size_t>(def.fieldNames.size(), def.fieldBytes.size());
  w.I32(static_cast<int32_t>(fields));
  for (size_t i = 0; i < fields; ++i) w.U8(def.fieldBytes[i]);
  w.I32(static_cast<int32_t>(def.fieldTexts.size()));
  for (const auto& t : def.fieldTexts) w.Text(t);
  w.I32(static_cast<int32_t>(def.fieldTextLists.size()));
  for (const auto& list : def.fieldTextLists) {
    w.I32(static_cast<int32_t>(list.size()));
    for (const auto& t : list) w.Text(t);
  }
  w.I32(static_cast<int32_t>(def.fieldNumberLists.size()));
  for (const auto& list : def.fieldNumberLists) {
    w.I32(static_cast<int32_t>(list.size()));
    for (int32_t x : list) w.I32(x);
  }
  w.I32(static_cast<int32_t>(def.fieldInitialNumbers.size()));
  for (int32_t x : def.fieldInitialNumbers) w.I32(x);
}

std::vector<uint8_t> MakeDatabaseDat(const std::vector<StoredDatabaseType>& types, const HeaderOptions& header,
                                     uint8_t formatByte, uint8_t endByte) {
  ByteWriter w;
  w.utf8 = header.utf8;
  w.U8(formatByte);
  w.I32(static_cast<int32_t>(types.size()));
  for (const auto& t : types) WriteDatabaseType(w, t);
  w.U8(endByte);
  // The header is added last, around the finished body, so the body is written the same way for
  // each header form.
  return AssembleDataFile(header, 'M', w.bytes);
}

std::vector<uint8_t> MakeDatabaseProject(const std::vector<DatabaseTypeDef>& defs, uint8_t formatByte, bool utf8,
                                         int protectSeed) {
  ByteWriter w;
  w.utf8 = utf8;
  w.I32(static_cast<int32_t>(defs.size()));
  for (const auto& d : defs) WriteDatabaseTypeDef(w, d, formatByte);
  if (protectSeed >= 0) {
    // The seed passes through a signed byte and is sign-extended: 200 becomes -56, then 4294967240
    // as unsigned. Values up to 127 are unchanged.
    CrtRandom random(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(protectSeed))));
    // Covers the whole file, including the leading type count. Applying the same sequence again
    // restores the plain bytes.
    for (uint8_t& b : w.bytes) b ^= static_cast<uint8_t>(random.Next() & 0xFF);
  }
  return w.bytes;
}

DatabaseFiles MakeDatabaseFiles(const Database& db, const HeaderOptions& header, uint8_t formatByte) {
  std::vector<StoredDatabaseType> stored;
  for (const auto& t : db.types) stored.push_back({t, StoredTypeForm::WithNameSource});
  int seed = -1;
  // This seed must agree with the header of the ".dat", so both come from the same options. Other
  // header forms keep -1, which leaves the definitions plain.
  if (header.form == HeaderForm::Extended) seed = header.extraPayload.empty() ? 0 : header.extraPayload[0];
  DatabaseFiles files;
  files.dat = MakeDatabaseDat(stored, header, formatByte, formatByte);
  files.project = MakeDatabaseProject(db.typeDefs, formatByte, header.utf8, seed);
  return files;
}

bool WriteDatabaseFiles(const std::string& folder, const std::string& stem, const DatabaseFiles& files) {
  // The parts are joined without a separator, so folder must end in one unless it is empty. If the
  // ".dat" fails, the ".project" is not attempted; if only the second fails, the first remains on
  // disk.
  return WriteFileBytes(folder + stem + ".dat", files.dat) && WriteFileBytes(folder + stem + ".project", files.project);
}

void AddSimpleType(Database& db, const SimpleType& type) {
  DatabaseTypeValues values;
  values.fieldSlots = type.slots;
  values.nameSource = type.nameSource;
  // The longer list sets the row count; rows missing from the other keep zeros or empty texts.
  const size_t rows = std::max(type.numbers.size(), type.strings.size());
  // The cell counts derive from the slots, so fieldSlots must be filled in first.
  const size_t n = static_cast<size_t>(values.NumberCellCount());
  const size_t s = static_cast<size_t>(values.StringCellCount());
  values.data.assign(rows, DatabaseData{});
  for (size_t r = 0; r < rows; ++r) {
    DatabaseData& row = values.data[r];
    row.numbers.assign(n, 0);
    row.strings.assign(s, std::string());
    if (r < type.numbers.size())
      for (size_t k = 0; k < n && k < type.numbers[r].size(); ++k) row.numbers[k] = type.numbers[r][k];
    if (r < type.strings.size())
      for (size_t k = 0; k < s && k < type.strings[r].size(); ++k) row.strings[k] = type.strings[r][k];
  }
  DatabaseTypeDef def;
  def.name = type.name;
  const size_t fields = type.slots.size();
  def.fieldNames = type.fieldNames;
  // Default names replace only a wholly empty list; a partly filled one is kept as given.
  if (def.fieldNames.empty())
    for (size_t f = 0; f < fields; ++f) def.fieldNames.push_back("f" + std::to_string(f));
  def.dataNames = type.dataNames;
  if (def.dataNames.empty())
    for (size_t r = 0; r < rows; ++r) def.dataNames.push_back("d" + std::to_string(r));
  def.fieldTexts.assign(fields, std::string());
  def.fieldTextLists.assign(fields, {});
  def.fieldNumberLists.assign(fields, {});
  def.fieldInitialNumbers.assign(fields, 0);
  // Fields beyond the given initials keep 0, and surplus initials are ignored.
  for (size_t f = 0; f < fields && f < type.initials.size(); ++f) def.fieldInitialNumbers[f] = type.initials[f];
  db.types.push_back(std::move(values));
  db.typeDefs.push_back(std::move(def));
  // Runs after both lists have grown, so that the recount sees the new type.
  db.RecountHeld();
}

SimpleType TextColoursType() {
  SimpleType colours{"Text colours", {1000, 1001, 1002}, {{255, 255, 255}, {255, 230, 120}}, {{}, {}}, {}, {}, {}, 0};
  // Fills rows 2 to 19, making 20 in all. The grey falls by 6 a row, from 243 in row 2 to 141 in
  // row 19.
  for (int row = 2; row < 20; ++row) {
    const int grey = 255 - row * 6;
    colours.numbers.push_back({grey, grey, grey});
    colours.strings.push_back({});
  }
  return colours;
}

}  // namespace gamefiles
