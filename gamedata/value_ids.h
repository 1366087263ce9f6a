// The ranges of the value ids that command lines, texts, routes and saves
// name: every part of the program reads them from here.
#pragma once

#include <cstdint>

namespace ValueId {
// Ids below this are literal numbers, not values.
inline constexpr int32_t kLiteralLimit = 1000000;
// Map events' self variables: 1,000,000 + map * 10,000 + event * 10 + slot.
inline constexpr int32_t kMapSelfBase = 1000000;
inline constexpr int32_t kMapSelfLast = 1499999;
// The running map event's own self variables (1,100,000 + slot).
inline constexpr int32_t kThisEventSelfFirst = 1100000;
inline constexpr int32_t kThisEventSelfLast = 1199999;
// The old form of the common events' self variables, refused.
inline constexpr int32_t kOldCommonSelfFirst = 1500000;
inline constexpr int32_t kOldCommonSelfLast = 1599999;
// The running common event's own self values (1,600,000 + slot).
inline constexpr int32_t kThisCommonFirst = 1600000;
inline constexpr int32_t kThisCommonLast = 1699999;
// The normal variables and their spare sets (2,000,000 + set * 100,000 +
// index).
inline constexpr int32_t kNormalVariableFirst = 2000000;
inline constexpr int32_t kNormalVariableLast = 2999999;
inline constexpr int32_t kVariableSetStride = 100000;
// The string variables.
inline constexpr int32_t kStringVariableFirst = 3000000;
inline constexpr int32_t kStringVariableLast = 3999999;
// Random numbers (8,000,000 + the bound).
inline constexpr int32_t kRandomBase = 8000000;
// The system variables.
inline constexpr int32_t kSystemVariableBase = 9000000;
// Characters' attributes: 9,100,000 + event * 100 + attribute; the running
// event's own from 9,190,000.
inline constexpr int32_t kEventAttributeBase = 9100000;
inline constexpr int32_t kThisEventAttributeFirst = 9190000;
inline constexpr int32_t kThisEventAttributeLast = 9199999;
// The system strings.
inline constexpr int32_t kSystemStringBase = 9900000;
// Common events' self values: 15,000,000 + event * 100 + slot; slots 5 to
// 9 hold texts, the others numbers.
inline constexpr int32_t kCommonSelfBase = 15000000;
inline constexpr int32_t kCommonSelfLast = 15999999;
inline constexpr int32_t kCommonSelfStride = 100;
inline constexpr int32_t kCommonSelfEventIds = 1000000;
inline constexpr int32_t kCommonSelfTextSlotFirst = 5, kCommonSelfTextSlotLast = 9;
// Database cells: base + type * 1,000,000 + data * 100 + field, the User
// database from 1,000,000,000, the Changeable one from 1,100,000,000, the
// System one from 1,300,000,000.
inline constexpr int32_t kUserDatabaseFirst = 1000000000;
inline constexpr int32_t kChangeableDatabaseFirst = 1100000000;
inline constexpr int32_t kChangeableDatabaseLast = 1199999999;
inline constexpr int32_t kSystemDatabaseFirst = 1300000000;
inline constexpr int32_t kDatabaseTypeStride = 1000000;
inline constexpr int32_t kDatabaseDataStride = 100;
}  // namespace ValueId
