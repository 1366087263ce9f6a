// ExpandControlCodes: the "@" line, the wrap, and the passes that replace
// escapes by values and markers, last escape first.
#include "presentation/text/text_expansion.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/data_file.h"
#include "gamedata/database/database.h"
#include "gamedata/database/database_csv.h"
#include "gamedata/value_ids.h"
#include "gamedata/variables/variables.h"
#include "presentation/picture_list.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/resource_budgets.h"
#include "services/text/control_codes.h"
#include "services/text/text_utils.h"

namespace {

constexpr int32_t kNormalVariableBase = ValueId::kNormalVariableFirst;
constexpr int32_t kVariableSetStride = ValueId::kVariableSetStride;
constexpr int32_t kStringVariableBase = ValueId::kStringVariableFirst;
constexpr int32_t kMapSelfBase = ValueId::kMapSelfBase;
constexpr int32_t kCommonSelfBase = ValueId::kCommonSelfBase;
constexpr int32_t kSystemVariableBase = ValueId::kSystemVariableBase;
constexpr int32_t kSystemStringBase = ValueId::kSystemStringBase;
constexpr int32_t kFirstCommonSelfString = ValueId::kCommonSelfTextSlotFirst;
constexpr int32_t kLastCommonSelfString = ValueId::kCommonSelfTextSlotLast;
// Codes handled per part of a text (see ExpandControlCodes).
constexpr size_t kCodesPerPart = 4096;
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

// The leading integer of bytes from..end (byteAt reads one) as a database
// cell reads it. Leading zeros add nothing, and a twelfth significant digit
// already saturates: the rest of a long run of digits is read, not kept.
template <typename ByteAt>
int32_t LeadingNumber(ByteAt byteAt, size_t from, size_t end) {
  size_t i = from;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < end && isSpace(byteAt(i))) ++i;
  char digits[13];
  size_t count = 0;
  if (i < end && (byteAt(i) == '+' || byteAt(i) == '-')) digits[count++] = byteAt(i++);
  size_t significant = 0;
  for (; i < end && byteAt(i) >= '0' && byteAt(i) <= '9'; ++i) {
    if (significant == 0 && byteAt(i) == '0') continue;
    if (significant < 12) {
      digits[count++] = byteAt(i);
      ++significant;
    }
  }
  return CsvTextToInt(std::string(digits, count));
}

// The text of one pass while its codes are replaced from the last to the
// first: the start not yet reached is the original text, the rest (from the
// code being replaced on) sits at the back of a buffer that grows at its
// front. Replacing in place moved the rest of the text for every code: a
// text of millions of codes took hours. The places of ":" and "]" in the
// rest are kept so that finding the next one costs no walk over text that
// has none (a text of codes without "]" was walked to its end per code).
class ExpansionText {
 public:
  explicit ExpansionText(std::string& text) : head_(text), gap_(text.size()) {}

  size_t size() const { return gap_ + (capacity_ - front_); }
  char at(size_t i) const { return i < gap_ ? head_[i] : tail_[front_ + (i - gap_)]; }

  // Makes pos the start of the rest; codes are taken from the last, so pos
  // only moves towards the start.
  void MoveTo(size_t pos) {
    if (pos >= gap_) return;
    Prepend(head_.data() + pos, gap_ - pos);
    gap_ = pos;
  }

  // The first c (":" or "]") at or after from (from at or past the rest's
  // start), or npos.
  size_t find(char c, size_t from) const {
    const std::vector<size_t>& places = c == ':' ? colons_ : closes_;
    const size_t restLength = capacity_ - front_;
    if (from < gap_ || from - gap_ > restLength) return std::string::npos;
    // Places count from the buffer's end; the front-most is the largest.
    const size_t farthest = restLength - (from - gap_);
    if (!places.empty() && places.back() <= farthest) return gap_ + (restLength - places.back());
    auto it = std::upper_bound(places.begin(), places.end(), farthest);
    if (it == places.begin()) return std::string::npos;
    return gap_ + (restLength - *(it - 1));
  }

  // Bytes pos..last (cut at the end) replaced by with; pos is the rest's start.
  void Replace(size_t pos, size_t last, const std::string& with) {
    if (pos >= size()) return;
    MoveTo(pos);
    const size_t end = std::min(last + 1, size());
    Drop(end > pos ? end - pos : 0);
    Prepend(with.data(), with.size());
  }
  void EraseOne(size_t pos) {
    MoveTo(pos);
    Drop(1);
  }

  // The leading integer of from..end as a database cell reads it, without
  // copying the bytes.
  int32_t NumberAt(size_t from, size_t end) const {
    end = std::min(end, size());
    // A number inside the rest (always, for the code being replaced) is
    // read from its bytes directly.
    if (from >= gap_) {
      return LeadingNumber([rest = tail_.get() + front_, gap = gap_](size_t i) { return rest[i - gap]; }, from, end);
    }
    return LeadingNumber([this](size_t i) { return at(i); }, from, end);
  }

  // Puts the finished text back where it came from.
  void Finish() {
    head_.resize(gap_);
    head_.append(tail_.get() + front_, capacity_ - front_);
    tail_.reset();
    capacity_ = front_ = 0;
    gap_ = head_.size();
    colons_.clear();
    closes_.clear();
  }

 private:
  void Prepend(const char* bytes, size_t count) {
    if (count == 0) return;
    if (front_ < count) {
      // The first growth takes room for the whole text and half again
      // (display codes made markers grow a text by up to a half, most by
      // less), so that a text of codes is not moved to a larger buffer
      // half way; room never written to is never given memory.
      const size_t used = capacity_ - front_;
      const size_t grown = std::max({capacity_ * 2, used + count + 64, head_.size() + head_.size() / 2 + 64});
      std::unique_ptr<char[]> buffer(new char[grown]);
      if (used > 0) std::memcpy(buffer.get() + (grown - used), tail_.get() + front_, used);
      tail_ = std::move(buffer);
      front_ = grown - used;
      capacity_ = grown;
    }
    front_ -= count;
    char* const to = tail_.get() + front_;
    // The few bytes of a marker or of the text between two codes are copied
    // in the walk that looks for separators; long stretches in one copy.
    if (count > 32) std::memcpy(to, bytes, count);
    for (size_t i = count; i-- > 0;) {
      const char c = bytes[i];
      if (count <= 32) to[i] = c;
      if (c == ':' || c == ']') (c == ':' ? colons_ : closes_).push_back(capacity_ - (front_ + i));
    }
  }
  void Drop(size_t count) {
    front_ += count;
    const size_t restLength = capacity_ - front_;
    while (!colons_.empty() && colons_.back() > restLength) colons_.pop_back();
    while (!closes_.empty() && closes_.back() > restLength) closes_.pop_back();
  }

  std::string& head_;
  size_t gap_;
  std::unique_ptr<char[]> tail_;
  size_t capacity_ = 0;
  size_t front_ = 0;
  std::vector<size_t> colons_, closes_;  // places counted from the buffer's end, ascending
};

// Mended: a line of forty "\s[0]" with a string of 32 MB expanded to 1.3 GB
// before any budget saw it (the store then cut it silently; a hundred ended
// the game out of memory), and a close waited for it. The text now never
// grows past the budget of one string: the expander stops before the
// replacement that would take it there. What it writes counts as work, and
// a close stops it too.
class Expander {
 public:
  Expander(ExpansionText& text, const ExpansionSource& source)
      : text_(text), source_(source), budget_(static_cast<size_t>(Budgets().stringBytes)) {}

  // Handles one code at its position; returns true when an inserted database
  // text asks for a second pass.
  bool Handle(ControlCode code, size_t pos);
  // No code may be handled any more: the budget was met, or the program is
  // ending.
  bool Stopped() const { return stopped_; }
  bool MetTheBudget() const { return metTheBudget_; }
  // The bytes the text would have had with the replacement refused.
  size_t RefusedBytes() const { return refusedBytes_; }

 private:
  // The leading integer of the text from offset from up to end.
  int32_t NumberAt(size_t from, size_t end) const {
    if (from >= text_.size() || end <= from) return 0;
    return text_.NumberAt(from, end);
  }
  void Replace(size_t pos, size_t last, const std::string& with) {
    const size_t size = text_.size();
    const size_t end = std::min(last + 1, size);
    const size_t replaced = end > pos ? end - pos : 0;
    if (size - replaced + with.size() > budget_) {
      metTheBudget_ = stopped_ = true;
      refusedBytes_ = size - replaced + with.size();
      return;
    }
    text_.Replace(pos, last, with);
    if (EndRequestedDuringWork(with.size() + replaced)) stopped_ = true;
  }
  void EraseOne(size_t pos) {
    text_.EraseOne(pos);
    if (EndRequestedDuringWork(1)) stopped_ = true;
  }
  void ReportMissingBracket(ControlCode code) const {
    if (const char* message = MissingBracketMessage(code))
      ShowErrorBox(true, TranslateText(message), DescribeErrorLocation(), "");
  }
  bool HandleDatabase(ControlCode code, size_t pos);
  std::string ValueText(ControlCode code, int32_t n) const;
  std::string DisplayMarker(ControlCode code, int32_t n) const;

  ExpansionText& text_;
  const ExpansionSource& source_;
  const size_t budget_;
  bool stopped_ = false;
  bool metTheBudget_ = false;
  size_t refusedBytes_ = 0;
};

std::string Expander::ValueText(ControlCode code, int32_t n) const {
  const int32_t c = static_cast<int32_t>(code);
  if (c >= 11 && c <= 19) return IntToText(g_Variables.GetNumber(Wrap(int64_t{kNormalVariableBase} + (c - 10) * kVariableSetStride + n)));
  switch (code) {
    case ControlCode::Variable: return IntToText(g_Variables.GetNumber(Wrap(int64_t{kNormalVariableBase} + n)));
    case ControlCode::StringVariable: {
      std::string s = g_Variables.GetString(Wrap(int64_t{kStringVariableBase} + n));
      s.resize(std::min(s.size(), s.find('\0')));  // in place: a value of megabytes is not copied again
      return s;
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
    case C::LineBreak: EraseOne(pos); return false;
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

// The expansion stopped: the caller gets an empty text and the flag; a text
// that would pass the budget is reported once.
std::string StoppedExpansion(bool metTheBudget, size_t size, const ExpansionOptions& options) {
  if (options.stopped) *options.stopped = true;
  if (metTheBudget)
    ShowErrorBox(true, TranslateText("展開後の文字列が上限を超えるため、展開を中止しました"),
                 FormatText(TranslateText("上限 %lld バイト / 展開途中 %lld バイト"),
                            static_cast<long long>(Budgets().stringBytes), static_cast<long long>(size)),
                 DescribeErrorLocation());
  return {};
}

// Removes the carriage returns a scan reports, in place and in one pass, as
// the scan goes: erasing them one by one moved the rest of the text for each
// (a file read with Windows line ends took minutes), and a list of their
// positions took 8 bytes a return (a text of 64 MiB of returns raised the
// peak by 576 MB). The scan reads only bytes past those moved.
class LineBreakEraser {
 public:
  explicit LineBreakEraser(std::string& text) : text_(text) {}
  // Positions ascending, past those erased before.
  void Erase(const std::vector<size_t>& positions) {
    for (const size_t at : positions) {
      KeepUpTo(at);
      kept_ = at + 1;
    }
  }
  void Finish() {
    KeepUpTo(text_.size());
    text_.resize(out_);
  }

 private:
  void KeepUpTo(size_t to) {
    if (to > kept_ && out_ != kept_) std::memmove(&text_[out_], &text_[kept_], to - kept_);
    out_ += to - kept_;
  }
  std::string& text_;
  size_t out_ = 0;   // end of the text kept so far
  size_t kept_ = 0;  // first byte not yet moved
};

}  // namespace

// A code starts only at a backslash, a carriage return or "<": a text
// without them is returned as it is, without the walk over its characters
// (string commands expand texts of many megabytes that hold none).
bool MayHoldControlCodes(const std::string& text) {
  for (const char c : {'\\', '\r', '<'})
    if (std::memchr(text.data(), c, text.size()) != nullptr) return true;
  return false;
}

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
  CountWork(text.size());
  if (static_cast<int64_t>(text.size()) > Budgets().stringBytes) return StoppedExpansion(true, text.size(), options);
  if (!MayHoldControlCodes(text)) return text;

  // The codes are handled from the last to the first a part at a time: one
  // walk finds where each part begins, and each part is walked again just
  // before it is handled. Lists of every code of a text of millions took
  // longer to fill (memory touched for the first time, grown again and
  // again) than the codes took to handle.
  std::vector<ControlCode> codes;
  std::vector<size_t> positions, partStarts;
  ExpansionText working(text);
  Expander expander(working, source);
  // One part of the scan: the codes and positions of up to kCodesPerPart
  // codes from `from`; false once a close was asked (the expansion stops).
  auto scanPart = [&](size_t from, size_t* next) {
    codes.clear();
    positions.clear();
    *next = ScanControlCodesFrom(text, from, kCodesPerPart, codes, positions, options.valueCodesOnly);
    return !EndRequestedDuringWork(*next - from);
  };
  int32_t passes = 1;
  for (int32_t pass = 0; pass < passes; ++pass) {
    partStarts.clear();
    bool onlyLineBreaks = true;
    size_t at = 0;
    do {
      partStarts.push_back(at);
      if (!scanPart(at, &at)) return StoppedExpansion(false, text.size(), options);
      onlyLineBreaks = onlyLineBreaks && std::all_of(codes.begin(), codes.end(), [](ControlCode c) {
                         return c == ControlCode::LineBreak;
                       });
    } while (at < text.size());
    if (onlyLineBreaks) {
      // A text of plain returns is scanned again, each part's returns
      // removed as they are found.
      LineBreakEraser eraser(text);
      at = 0;
      do {
        if (!scanPart(at, &at)) return StoppedExpansion(false, text.size(), options);
        eraser.Erase(positions);
      } while (at < text.size());
      eraser.Finish();
      continue;
    }
    // The text before the rest stays as it was until Finish, so a part is
    // walked again on the same bytes the first walk saw.
    for (size_t part = partStarts.size(); part-- > 0;) {
      if (part + 1 < partStarts.size()) {
        codes.clear();
        positions.clear();
        ScanControlCodesFrom(text, partStarts[part], kCodesPerPart, codes, positions, options.valueCodesOnly);
      }
      for (size_t k = codes.size(); k-- > 0;) {
        working.MoveTo(positions[k]);
        if (expander.Handle(codes[k], positions[k])) passes = 2;
        if (expander.Stopped()) return StoppedExpansion(expander.MetTheBudget(), expander.RefusedBytes(), options);
      }
    }
    working.Finish();
  }
  return text;
}
