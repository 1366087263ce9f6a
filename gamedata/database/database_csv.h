// CSV export and import of database types. The operations are members of
// Database (declared in gamedata/database/database.h); this header names the pieces
// of the format that callers and tests share.
#pragma once

#include <cstdint>
#include <string>

#include "gamedata/database/database.h"

// The UTF-8 signature every exported file begins with.
inline constexpr const char* kCsvUtf8Signature = "\xEF\xBB\xBF";

// The C runtime's atoi: leading blanks and a sign accepted, then digits up
// to the first other byte; 0 when there is none. Values beyond the 32-bit
// range are clamped.
int32_t CsvTextToInt(const std::string& cell);
