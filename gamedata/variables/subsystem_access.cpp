// The installed accesses to the map world, the presentation and the shell,
// with the defaults used until those subsystems install theirs.

#include "catalogue/text_catalogue.h"
#include "gamedata/variables/character_access.h"
#include "gamedata/variables/runtime_access.h"
#include "gamedata/variables/system_state_access.h"
#include "gamedata/variables/variables.h"
#include "platform/system.h"
#include "services/text/text_encoding.h"

namespace {
// Keeps one replaceable access object each for the map world, the presentation and the runtime
// behind a global pointer. While a pointer is null the getter answers with the default object, so
// callers need no null check. The setters only store the pointer: the caller keeps ownership, the
// object must stay alive while installed, and passing null brings the default back. The
// RuntimeAccess bodies below serve key assignments from a given record and take the time and the
// clipboard from Platform.
MapWorldAccess g_DefaultMapWorld;
PresentationAccess g_DefaultPresentation;
RuntimeAccess g_DefaultRuntime;
MapWorldAccess* g_MapWorld = nullptr;
PresentationAccess* g_Presentation = nullptr;
RuntimeAccess* g_Runtime = nullptr;
}  // namespace

MapWorldAccess& MapWorld() { return g_MapWorld ? *g_MapWorld : g_DefaultMapWorld; }
void SetMapWorldAccess(MapWorldAccess* access) { g_MapWorld = access; }
PresentationAccess& Presentation() { return g_Presentation ? *g_Presentation : g_DefaultPresentation; }
void SetPresentationAccess(PresentationAccess* access) { g_Presentation = access; }
RuntimeAccess& Runtime() { return g_Runtime ? *g_Runtime : g_DefaultRuntime; }
void SetRuntimeAccess(RuntimeAccess* access) { g_Runtime = access; }

// The slot is checked before it becomes an array index; a slot outside 0..2 reads -1.
int32_t RuntimeAccess::KeyAssignmentCode(const SystemVariableRecord& record, int32_t slot, bool pad) {
  if (slot < 0 || slot > 2) return -1;
  if (!pad) return record.keyboardKeys[static_cast<size_t>(slot)];
  // Pad buttons 1..20 are bits 4..23; the code of button n is 300 + n.
  const uint32_t mask = record.padButtons[static_cast<size_t>(slot)];
  // The lowest set bit wins: a mask with bits 4 and 6 gives 301.
  for (int32_t bit = 4; bit < 24; ++bit)
    if (mask & (1u << bit)) return 301 + (bit - 4);
  return -1;
}

void RuntimeAccess::SetKeyAssignment(SystemVariableRecord& record, int32_t code, int32_t slot, bool pad) {
  if (slot < 0 || slot > 2) return;
  if (!pad) {
    if (code >= 100 && code <= 355) record.keyboardKeys[static_cast<size_t>(slot)] = code;
    return;
  }
  // Code 303 stores only bit 6 and so replaces the slot's whole mask; codes out of range leave the
  // old assignment.
  if (code >= 301 && code <= 320) record.padButtons[static_cast<size_t>(slot)] = 1u << (code - 301 + 4);
}

CalendarTime RuntimeAccess::ReadCalendarTime(int64_t offsetSeconds, bool utc) {
  const Platform::LocalTime now = utc ? Platform::ReadUtcTime() : Platform::ReadLocalTime();
  const Platform::LocalTime then = Platform::ShiftLocalTime(now, offsetSeconds);
  CalendarTime t;
  t.year = then.year;
  t.month = then.month;
  t.day = then.day;
  t.hour = then.hour;
  t.minute = then.minute;
  t.second = then.second;
  return t;
}

std::string RuntimeAccess::ReadClipboard() { return WideToUtf8(Platform::GetClipboardTextW()); }

void RuntimeAccess::WriteClipboard(const std::string& text) { Platform::SetClipboardTextW(Utf8ToWide(text)); }

bool RuntimeAccess::AskClipboardPermission() {
  return Platform::ShowMessageBox(
             TranslateTextW("ゲーム側がクリップボード情報を要求しています。\r\n\r\nクリップボード情報を送信しても問題ありませんか？\r\n「いいえ」にするとこのプレイ中はクリップボード情報を渡しません。"),
             TranslateTextW("確認"), Platform::MessageBoxButtons::YesNo) == Platform::MessageBoxResult::Yes;
}
