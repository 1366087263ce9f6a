/*
 * Turns system text and clock values into the forms the host services need: a language name,
 * available memory, the documents folder, a shifted local time, log line ends and box buttons. The
 * callers in the host layer read the environment and files and pass the text in, so the results
 * here depend on the arguments alone. For the time, a parsed setting goes through AddMicroseconds,
 * which turns a date into a day count, adds and converts back, so the weekday always comes from
 * the date.
 */
#include "platform/host/system_info.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace Platform::Host {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years run from March here, which puts the leap day last: January and February belong to the
  // year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // March is month 0, and (153 * month + 2) / 5 gives the days before it: 0, 31, 61 and so on.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, 146097 days. 2020-01-01 has era 5 and day 7245 in it: 730485 + 7245 -
  // 719468 = 18262.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, through the same March-based years: 18262 gives back 2020-01-01.
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365, or the last days of an era would fall into a
  // year too many.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// The month must be 1 to 12, as it indexes the table.
int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

// "ja_JP.UTF-8" is cut to "ja" and gives Japanese; an empty locale, "C" or an unlisted code gives
// English.
std::string LanguageNameFromLocale(const std::string& locale) {
  std::string code;
  for (char c : locale) {
    if (c == '_' || c == '.' || c == '@' || c == '-') break;
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  struct Entry {
    const char* code;
    const char* name;
  };
  static const Entry kNames[] = {
      {"ja", "Japanese"},   {"en", "English"},    {"zh", "Chinese"},   {"ko", "Korean"},
      {"fr", "French"},     {"de", "German"},     {"es", "Spanish"},   {"it", "Italian"},
      {"pt", "Portuguese"}, {"ru", "Russian"},    {"nl", "Dutch"},     {"pl", "Polish"},
      {"sv", "Swedish"},    {"fi", "Finnish"},    {"da", "Danish"},    {"nb", "Norwegian"},
      {"no", "Norwegian"},  {"cs", "Czech"},      {"hu", "Hungarian"}, {"tr", "Turkish"},
      {"el", "Greek"},      {"th", "Thai"},       {"vi", "Vietnamese"}, {"id", "Indonesian"},
      {"ar", "Arabic"},     {"he", "Hebrew"},     {"uk", "Ukrainian"}, {"ro", "Romanian"},
  };
  for (const Entry& e : kNames)
    if (code == e.code) return e.name;
  return "English";
}

std::string EffectiveMessagesLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  // A variable that is set but empty counts as unset, so the next one decides.
  for (const char* v : {lcAll, lcMessages, lang})
    if (v && *v) return v;
  return "";
}

uint64_t ParseMemAvailable(const std::string& meminfo) {
  std::istringstream in(meminfo);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    unsigned long long kb = 0;
    char unit[8] = {};
    // The value is in kB, so 2048 gives 2097152 bytes. The 0 returned when no line parses makes
    // AvailablePhysicalMemory ask sysconf instead.
    if (std::sscanf(line.c_str() + 13, "%llu %7s", &kb, unit) >= 1) return kb * 1024ull;
  }
  return 0;
}

std::string DocumentsFolderFromUserDirs(const std::string& userDirs, const std::string& home) {
  std::string found;
  std::istringstream in(userDirs);
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (line.compare(start, 18, "XDG_DOCUMENTS_DIR=") != 0) continue;
    std::string value = line.substr(start + 18);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
      value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;  // only absolute or $HOME-relative paths are valid
    }
    // No break: a later valid line replaces an earlier one, while an invalid one leaves it
    // standing.
    found = value;
  }
  if (found.empty()) {
    if (home.empty()) return "";
    found = home + "/Documents";
  }
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  return found;
}

bool ParseLocalTimeSetting(const std::string& text, LocalTime* time) {
  int y, mo, d, h, mi, s, ms = 0;
  char sep = 0;
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s,
                  &consumed) != 7)
    return false;
  // The %c above takes any character, so the separator is checked here.
  if (sep != ' ' && sep != 'T') return false;
  std::string rest = text.substr(static_cast<size_t>(consumed));
  if (!rest.empty()) {
    int digits = 0;
    if (rest.size() != 4 || rest[0] != '.' ||
        std::sscanf(rest.c_str() + 1, "%3d%n", &ms, &digits) != 1 || digits != 3)
      return false;
  }
  // The month is tested before DaysInMonth runs, which keeps its table index in range. *time is
  // written only after every check, so a refused setting leaves it as it was.
  if (y < 1601 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h < 0 ||
      h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
    return false;
  *time = AddMicroseconds(LocalTime{y, mo, d, h, mi, s, ms, 0}, 0);
  return true;
}

// The weekday of the base is ignored, and a part below one millisecond is dropped: 1999
// microseconds add 1 ms.
LocalTime AddMicroseconds(const LocalTime& base, int64_t microseconds) {
  int64_t ms = ((DaysFromCivil(base.year, base.month, base.day) * 24 + base.hour) * 60 +
                base.minute) * 60000 + base.second * 1000 + base.milliseconds;
  ms += microseconds / 1000;
  // Rounds down before 1970 too: -1 ms is day -1 with 86399999 ms in it, 23:59:59.999, where plain
  // division would give day 0 and a negative time.
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t inDay = ms - days * 86400000;
  LocalTime t{};
  CivilFromDays(days, &t.year, &t.month, &t.day);
  t.hour = static_cast<int>(inDay / 3600000);
  t.minute = static_cast<int>(inDay / 60000 % 60);
  t.second = static_cast<int>(inDay / 1000 % 60);
  t.milliseconds = static_cast<int>(inDay % 1000);
  // Day 18262 gives 18266 % 7 = 3, a Wednesday; Sunday is 0.
  int64_t wd = (days + 4) % 7;  // 1970-01-01 was a Thursday
  t.weekday = static_cast<int>(wd < 0 ? wd + 7 : wd);
  return t;
}

std::string ToCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks at the source text, so an existing "\r\n" stays as it is and gains no second '\r'.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Labels and answers share their index, which ShowMessageBox uses to turn the pressed button into
// an answer. Cancel and No come last because Escape and closing the box answer as the last button.
MessageBoxButtonLayout ButtonLayoutOf(MessageBoxButtons buttons, MessageBoxButtonWording wording) {
  using Button = MessageBoxButton;
  const auto label = [wording](Button button) -> std::string {
    if (wording) return wording(button);
    switch (button) {
      case Button::Cancel: return "Cancel";
      case Button::Yes: return "Yes";
      case Button::No: return "No";
      case Button::Ok: break;
    }
    return "OK";
  };
  if (buttons == MessageBoxButtons::OkCancel)
    return {{label(Button::Ok), label(Button::Cancel)}, 2, {MessageBoxResult::Ok, MessageBoxResult::Cancel}};
  if (buttons == MessageBoxButtons::YesNo)
    return {{label(Button::Yes), label(Button::No)}, 2, {MessageBoxResult::Yes, MessageBoxResult::No}};
  return {{label(Button::Ok), ""}, 1, {MessageBoxResult::Ok, MessageBoxResult::Ok}};
}

// A negative result counts as the last button: with two buttons -1 becomes 1, Cancel or No.
int PressedButton(int result, int count) { return result < 0 ? count - 1 : result; }

}  // namespace Platform::Host
