// The installed accesses to the map world, the presentation and the shell,
// with the defaults used until those subsystems install theirs.

#include "catalogue/text_catalogue.h"
#include "gamedata/variables.h"
#include "shell/text_encoding.h"
#include "mapworld/character_access.h"
#include "platform/system.h"
#include "presentation/system_state_access.h"
#include "shell/runtime_access.h"

namespace {
// Callers reach each subsystem through a getter that tests its pointer on every call and falls
// back to the default object while the pointer is null. The setters store the bare pointer without
// taking ownership. The default shell access also does real work: it keeps key codes in the record
// and does clock arithmetic on day numbers.
MapWorldAccess g_DefaultMapWorld;
PresentationAccess g_DefaultPresentation;
RuntimeAccess g_DefaultRuntime;
MapWorldAccess* g_MapWorld = nullptr;
PresentationAccess* g_Presentation = nullptr;
RuntimeAccess* g_Runtime = nullptr;

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years run from March, so January and February belong to the year before and a leap day falls
  // last.
  y -= m <= 2;
  // Division truncates toward zero; subtracting 399 first rounds negative years down, which keeps
  // yoe in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, doy 306 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}
void CivilFromDays(int64_t z, int32_t* year, int32_t* month, int32_t* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365, otherwise the last days of a leap year would
  // spill into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March = 0, so 10 and 11 become January and February, and the year below gains
  // one for them.
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  *year = static_cast<int32_t>(yoe + era * 400 + (m <= 2));
  *month = static_cast<int32_t>(m);
  *day = static_cast<int32_t>(d);
}
}  // namespace

MapWorldAccess& MapWorld() { return g_MapWorld ? *g_MapWorld : g_DefaultMapWorld; }
void SetMapWorldAccess(MapWorldAccess* access) { g_MapWorld = access; }
PresentationAccess& Presentation() { return g_Presentation ? *g_Presentation : g_DefaultPresentation; }
void SetPresentationAccess(PresentationAccess* access) { g_Presentation = access; }
RuntimeAccess& Runtime() { return g_Runtime ? *g_Runtime : g_DefaultRuntime; }
void SetRuntimeAccess(RuntimeAccess* access) { g_Runtime = access; }

int32_t RuntimeAccess::KeyAssignmentCode(const SystemVariableRecord& record, int32_t slot, bool pad) {
  if (slot < 0 || slot > 2) return -1;
  if (!pad) return record.keyboardKeys[static_cast<size_t>(slot)];
  // Pad buttons 1..20 are bits 4..23; the code of button n is 300 + n.
  const uint32_t mask = record.padButtons[static_cast<size_t>(slot)];
  // With several buttons in the mask, the lowest bit wins.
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
  // Replaces the whole mask, so a slot keeps one button: 301 stores bit 4, 320 bit 23. Other codes
  // leave it unchanged.
  if (code >= 301 && code <= 320) record.padButtons[static_cast<size_t>(slot)] = 1u << (code - 301 + 4);
}

CalendarTime RuntimeAccess::ReadCalendarTime(int64_t offsetSeconds, bool /*utc*/) {
  // The platform gives the local wall clock only; UTC reads it too.
  const Platform::LocalTime now = Platform::ReadLocalTime();
  int64_t seconds = DaysFromCivil(now.year, now.month, now.day) * 86400 + now.hour * 3600 + now.minute * 60 +
                    now.second + offsetSeconds;
  // Rounds down so that rest stays in 0..86399: -1 second gives day -1 and rest 86399, which is
  // 23:59:59 on 1969-12-31.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  CalendarTime t;
  CivilFromDays(days, &t.year, &t.month, &t.day);
  t.hour = static_cast<int32_t>(rest / 3600);
  t.minute = static_cast<int32_t>(rest / 60 % 60);
  t.second = static_cast<int32_t>(rest % 60);
  return t;
}

std::string RuntimeAccess::ReadClipboard() { return WideToUtf8(Platform::GetClipboardTextW()); }

void RuntimeAccess::WriteClipboard(const std::string& text) { Platform::SetClipboardTextW(Utf8ToWide(text)); }

// Anything but Yes counts as a refusal. The answer is not stored here, so each call asks again.
bool RuntimeAccess::AskClipboardPermission() {
  return Platform::ShowMessageBox(
             TranslateTextW("ゲーム側がクリップボード情報を要求しています。\r\n\r\nクリップボード情報を送信しても問題ありませんか？\r\n「いいえ」にするとこのプレイ中はクリップボード情報を渡しません。"),
             TranslateTextW("確認"), Platform::MessageBoxButtons::YesNo) == Platform::MessageBoxResult::Yes;
}
