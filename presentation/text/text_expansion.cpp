// ExpandControlCodes: the "@" line, the wrap, and the passes that replace
// escapes by values and markers, last escape first.
#include "presentation/text/text_expansion.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/data_file.h"
#include "gamedata/database/database.h"
#include "gamedata/database/database_csv.h"
#include "gamedata/variables/variables.h"
#include "presentation/picture_list.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/text/control_codes.h"
#include "services/text/text_utils.h"

namespace {

constexpr int32_t kNormalVariableBase = 2000000;
constexpr int32_t kVariableSetStride = 100000;
constexpr int32_t kStringVariableBase = 3000000;
constexpr int32_t kMapSelfBase = 1000000;
constexpr int32_t kCommonSelfBase = 15000000;
constexpr int32_t kSystemVariableBase = 9000000;
constexpr int32_t kSystemStringBase = 9900000;
constexpr int32_t kFirstCommonSelfString = 5, kLastCommonSelfString = 9;
// More bytes than this between "@" and the line feed cannot be a number.
constexpr size_t kAtLineMaxDigits = 9;
const char* const kNoTextAnswer = "<<ERROR>>";

int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }
int32_t Clamp(int64_t value, int64_t low, int64_t high) { return static_cast<int32_t>(std::clamp(value, low, high)); }

const char* MissingBracketMessage(ControlCode code) {
  using C = ControlCode;
  const int32_t c = static_cast<int32_t>(code);
  if (c >= 11 && c <= 19) return "エラー：\\v?の「]」が見つかりません";
  switch (code) {
    case C::Variable: return "エラー：\\v[の「]」が見つかりません";
    case C::StringVariable: return "エラー：\\sの「]」が見つかりません";
    case C::SelfVariable: return "エラー：\\selfの「]」が見つかりません";
    case C::CommonSelfVariable: return "エラー：\\cselfの「]」が見つかりません";
    case C::SystemVariable: return "エラー：\\sysの「]」が見つかりません";
    case C::SystemString: return "エラー：\\sysSの「]」が見つかりません";
    case C::UserDbCell: case C::ChangeableDbCell: case C::SystemDbCell: return "エラー：\\?dbの「]」が見つかりません";
    case C::Color: return "エラー：\\cの「]」が見つかりません";
    case C::FontFace: return "エラー：\\fontの「]」が見つかりません";
    case C::FontSize: return "エラー：\\fの「]」が見つかりません";
    case C::LineHeight: return "エラー：\\mの「]」が見つかりません";
    case C::NarrowSpacing: return "エラー：\\-の「]」が見つかりません";
    case C::Speed: return "エラー：\\spの「]」が見つかりません";
    case C::LineSpacing: return "エラー：\\spaceの「]」が見つかりません";
    case C::Icon: case C::IconAlt: return "エラー：\\iの「]」が見つかりません";
    case C::MoveX: return "エラー：\\mxの「]」が見つかりません";
    case C::MoveY: return "エラー：\\myの「]」が見つかりません";
    case C::PositionX: return "エラー：\\axの「]」が見つかりません";
    case C::PositionY: return "エラー：\\ayの「]」が見つかりません";
    case C::EdgeColor: return "エラー：\\cE[の「]」が見つかりません";
    case C::EdgeWidth: return "エラー：\\wE[の「]」が見つかりません";
    case C::ShadowColor: return "エラー：\\cS[の「]」が見つかりません";
    case C::IconSize: return "エラー：\\isize[の「]」が見つかりません";
    case C::LineStartX: return "エラー：\\bx[の「]」が見つかりません";
    case C::FontSizeDelta: return "エラー：\\f+[の「]」が見つかりません";
    case C::PictureFileName: return "エラー：\\pic[の「]」が見つかりません";
    default: return nullptr;
  }
}

// The display escapes that store n + 5000 clamped to 0..10000.
DisplayCode OffsetOpOf(ControlCode code) {
  switch (code) {
    case ControlCode::MoveX: return DisplayCode::MoveX;
    case ControlCode::MoveY: return DisplayCode::MoveY;
    case ControlCode::PositionX: return DisplayCode::PositionX;
    case ControlCode::PositionY: return DisplayCode::PositionY;
    case ControlCode::LineStartX: return DisplayCode::LineStartX;
    default: return DisplayCode::FontSizeDelta;
  }
}

// The escapes without a number: the op their bytes become.
bool PlainOpOf(ControlCode code, DisplayCode* op) {
  using C = ControlCode;
  using D = DisplayCode;
  switch (code) {
    case C::EdgeOn: *op = D::EdgeOn; return true;
    case C::EdgeOff: *op = D::EdgeOff; return true;
    case C::Ruby: *op = D::Ruby; return true;
    case C::InstantOn: *op = D::InstantOn; return true;
    case C::InstantOff: *op = D::InstantOff; return true;
    case C::Pause: *op = D::Pause; return true;
    case C::WaitKey: *op = D::WaitKey; return true;
    case C::AutoClose: *op = D::AutoClose; return true;
    case C::AlignLeft: *op = D::AlignLeft; return true;
    case C::AlignCenter: *op = D::AlignCenter; return true;
    case C::AlignRight: *op = D::AlignRight; return true;
    case C::Image: *op = D::Image; return true;
    case C::ImageAlt: *op = D::ImageAlt; return true;
    case C::AntialiasOn: *op = D::AntialiasOn; return true;
    case C::AntialiasOff: *op = D::AntialiasOff; return true;
    case C::ShadowOn: *op = D::ShadowOn; return true;
    case C::ShadowOff: *op = D::ShadowOff; return true;
    default: return false;
  }
}

class Expander {
 public:
  Expander(std::string& text, const ExpansionSource& source) : text_(text), source_(source) {}

  // Handles one code at its position; returns true when an inserted database
  // text asks for a second pass.
  bool Handle(ControlCode code, size_t pos);

 private:
  // The leading integer of the text from offset from up to end.
  int32_t NumberAt(size_t from, size_t end) const {
    if (from >= text_.size() || end <= from) return 0;
    return CsvTextToInt(text_.substr(from, std::min(end, text_.size()) - from));
  }
  void Replace(size_t pos, size_t last, const std::string& with) {
    if (pos >= text_.size()) return;
    const size_t end = std::min(last + 1, text_.size());
    text_.replace(pos, end > pos ? end - pos : 0, with);
  }
  void ReportMissingBracket(ControlCode code) const {
    if (const char* message = MissingBracketMessage(code))
      ShowErrorBox(true, TranslateText(message), DescribeErrorLocation(), "");
  }
  bool HandleDatabase(ControlCode code, size_t pos);
  std::string ValueText(ControlCode code, int32_t n) const;
  std::string DisplayMarker(ControlCode code, int32_t n) const;

  std::string& text_;
  const ExpansionSource& source_;
};

std::string Expander::ValueText(ControlCode code, int32_t n) const {
  const int32_t c = static_cast<int32_t>(code);
  if (c >= 11 && c <= 19) return IntToText(g_Variables.GetNumber(Wrap(int64_t{kNormalVariableBase} + (c - 10) * kVariableSetStride + n)));
  switch (code) {
    case ControlCode::Variable: return IntToText(g_Variables.GetNumber(Wrap(int64_t{kNormalVariableBase} + n)));
    case ControlCode::StringVariable: {
      std::string s = g_Variables.GetString(Wrap(int64_t{kStringVariableBase} + n));
      return s.substr(0, s.find('\0'));
    }
    case ControlCode::SelfVariable:
      g_Variables.selectedMapId = source_.mapId;
      return IntToText(g_Variables.GetNumber(Wrap(kMapSelfBase + int64_t{source_.eventId} * 10 + n)));
    case ControlCode::CommonSelfVariable: {
      const int32_t id = Wrap(kCommonSelfBase + int64_t{source_.commonEventId} * 100 + n);
      if (n >= kFirstCommonSelfString && n <= kLastCommonSelfString) return g_Variables.GetString(id);
      return IntToText(g_Variables.GetNumber(id));
    }
    case ControlCode::SystemVariable: return IntToText(g_Variables.GetNumber(Wrap(int64_t{kSystemVariableBase} + n)));
    case ControlCode::SystemString: return g_Variables.GetString(Wrap(int64_t{kSystemStringBase} + n));
    case ControlCode::PictureFileName: return GetPictureSourceText(n);
    default: return {};
  }
}

std::string Expander::DisplayMarker(ControlCode code, int32_t n) const {
  using C = ControlCode;
  using D = DisplayCode;
  const int64_t v = n;
  switch (code) {
    case C::Color:
      if (n > 9999)
        ShowErrorBox(true, TranslateText("エラー：\\cの[]内は9999以下までしか受け付けません"),
                     FormatText(TranslateText("指定色 > %d"), n), DescribeErrorLocation());
      return MakeMarker(D::Color, Clamp(v, 0, 9999));
    case C::FontFace:
      // The slot used to be stored as n + 14 modulo 256 unclamped, which
      // could put a zero byte or a line feed inside the marker; the drawer
      // only knows slots 0..3, so the slot is clamped after the report.
      if (n < 0 || n > 3)
        ShowErrorBox(true, TranslateText("エラー：\\fontの[ ]内の値が0～3の範囲を超えています"), "", "");
      return MakeMarker(D::FontFace, Clamp(v, 0, 3));
    case C::FontSize: return MakeMarker(D::FontSize, Clamp(v, 2, 999));
    case C::LineHeight: return MakeMarker(D::LineHeight, Clamp(v, 1, std::max(1, g_ScreenWidth)));
    case C::NarrowSpacing:
      if (g_TestPlay && (n < -100 || n > 100))
        ShowErrorBox(true, TranslateText("エラー：\\-の数値が-100～100の範囲を超えています"), IntToText(n),
                     DescribeErrorLocation());
      return MakeMarker(D::NarrowSpacing, Clamp(v, -100, 100) + 120);
    case C::Speed: return MakeMarker(D::Speed, n > 60000 ? 60000 : n <= 0 ? 65535 : n);
    case C::LineSpacing: return MakeMarker(D::LineSpacing, Clamp(v + 1000, 0, 2000));
    case C::Icon: return MakeMarker(D::Icon, Clamp(v, 0, 9999));
    case C::IconAlt: return MakeMarker(D::IconAlt, Clamp(v, 0, 9999));
    case C::EdgeColor: return MakeMarker(D::EdgeColor, Clamp(v, -1, 9999) + 1);
    case C::ShadowColor: return MakeMarker(D::ShadowColor, Clamp(v, -1, 9999) + 1);
    case C::EdgeWidth: return MakeMarker(D::EdgeWidth, Clamp(v, 1, 5));
    case C::IconSize: return MakeMarker(D::IconSize, Clamp(v, 0, 999));
    default: return MakeMarker(OffsetOpOf(code), Clamp(v + 5000, 0, 10000));
  }
}

bool Expander::HandleDatabase(ControlCode code, size_t pos) {
  const int32_t base = code == ControlCode::UserDbCell ? 0 : code == ControlCode::ChangeableDbCell ? 100 : 300;
  Database& db = code == ControlCode::UserDbCell         ? g_UserDatabase
                 : code == ControlCode::ChangeableDbCell ? g_ChangeableDatabase
                                                         : g_SystemDatabase;
  const size_t numberStart = pos + EscapeTextOf(code).size();
  auto missing = [&] {
    ReportMissingBracket(code);
    return false;
  };
  // The separators are searched to the end of the text, not only inside the
  // brackets (compatibility: a later ":" of the text is taken).
  const size_t c1 = text_.find(':', pos);
  if (c1 == std::string::npos) {
    const size_t e = text_.find(']', numberStart);
    if (e == std::string::npos) return missing();
    Replace(pos, e, db.TypeName(NumberAt(numberStart, e)));
    return false;
  }
  const int32_t t = NumberAt(numberStart, c1);
  const size_t c2 = text_.find(':', c1 + 1);
  if (c2 == std::string::npos) {
    const size_t e = text_.find(']', c1 + 1);
    if (e == std::string::npos) return missing();
    Replace(pos, e, db.DataName(t, NumberAt(c1 + 1, e), 0));
    return true;
  }
  const size_t e = text_.find(']', c2 + 1);
  if (e == std::string::npos) return missing();
  const int32_t d = NumberAt(c1 + 1, c2), f = NumberAt(c2 + 1, e);
  const int32_t id = Wrap(((int64_t{t} + 1000 + base) * 10000 + d) * 100 + f);
  const std::string cell = g_Variables.GetString(id);
  if (cell == kNoTextAnswer) {
    Replace(pos, e, IntToText(g_Variables.GetNumber(id)));
    return false;
  }
  Replace(pos, e, cell);
  return true;
}

bool Expander::Handle(ControlCode code, size_t pos) {
  using C = ControlCode;
  if (pos >= text_.size()) return false;
  switch (code) {
    case C::EscapedBackslash: Replace(pos, pos + 1, kLiteralBackslashMarker); return false;
    case C::OtherEscape: Replace(pos, pos, kLiteralBackslashMarker); return false;
    case C::LineBreak: text_.erase(pos, 1); return false;
    case C::UserDbCell: case C::ChangeableDbCell: case C::SystemDbCell: return HandleDatabase(code, pos);
    default: break;
  }
  const std::string escape = EscapeTextOf(code);
  DisplayCode plain;
  if (PlainOpOf(code, &plain)) {
    Replace(pos, pos + escape.size() - 1, MakeMarker(plain));
    return false;
  }
  // Escapes with a number in brackets. Without a "]" only the backslash and
  // the letter after it are replaced; the rest stays as text.
  const size_t numberStart = pos + escape.size();
  size_t e = text_.find(']', pos);
  size_t numberEnd = e;
  if (e == std::string::npos) {
    ReportMissingBracket(code);
    e = pos + 1;
    numberEnd = text_.size();
  }
  const int32_t n = NumberAt(numberStart, numberEnd);
  Replace(pos, e, IsValueCode(code) || code == C::PictureFileName ? ValueText(code, n) : DisplayMarker(code, n));
  return false;
}

// A code starts only at a backslash, a carriage return or "<": a text
// without them is returned as it is, without the walk over its characters
// (string commands expand texts of many megabytes that hold none).
bool MayHoldCodes(const std::string& text) {
  for (const char c : {'\\', '\r', '<'})
    if (std::memchr(text.data(), c, text.size()) != nullptr) return true;
  return false;
}

// The carriage returns at the given positions (ascending) removed in one
// pass: erasing them one by one moved the rest of the text for each (a file
// read with Windows line ends took minutes).
void EraseAt(std::string& text, const std::vector<size_t>& positions) {
  size_t out = positions.empty() ? text.size() : positions.front();
  for (size_t k = 0; k < positions.size(); ++k) {
    const size_t from = positions[k] + 1;
    const size_t to = k + 1 < positions.size() ? positions[k + 1] : text.size();
    if (to > from) std::memmove(&text[out], &text[from], to - from);
    out += to > from ? to - from : 0;
  }
  text.resize(out);
}

}  // namespace

std::string ExpandControlCodes(std::string text, const ExpansionSource& source, const ExpansionOptions& options) {
  if (options.atLine && !text.empty() && text[0] == '@') {
    const size_t lf = text.find('\n');
    if (lf == std::string::npos) {
      text.clear();
    } else {
      int32_t value = 0;
      if (lf - 1 > kAtLineMaxDigits) {
        ShowErrorBox(true, TranslateText("＠後に数字だけでなく、文字が入っている可能性があります"), "", "");
      } else {
        value = CsvTextToInt(text.substr(1, lf - 1));
      }
      g_Variables.SetNumber(kSystemVariableBase, value);
      text.erase(0, lf + 1);
    }
  }
  if (options.wrap) text = options.prefix + text + options.suffix;
  if (!MayHoldCodes(text)) return text;

  std::vector<ControlCode> codes;
  std::vector<size_t> positions;
  Expander expander(text, source);
  int32_t passes = 1;
  for (int32_t pass = 0; pass < passes; ++pass) {
    codes.clear();
    positions.clear();
    ScanControlCodes(text, codes, positions, options.valueCodesOnly);
    if (std::all_of(codes.begin(), codes.end(), [](ControlCode c) { return c == ControlCode::LineBreak; })) {
      EraseAt(text, positions);
      continue;
    }
    for (size_t k = codes.size(); k-- > 0;)
      if (expander.Handle(codes[k], positions[k])) passes = 2;
  }
  return text;
}
