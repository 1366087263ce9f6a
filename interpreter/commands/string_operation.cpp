// String operation command: text assignment, editing, files, folders and queries.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "interpreter/string_files.h"
#include "platform/text.h"
#include "presentation/text/text_expansion.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/resource_budgets.h"
#include "services/text/control_codes.h"
#include "services/text/escaped_text.h"
#include "services/text/text_search.h"

namespace {

// Fields of the flag word (args[2]).
namespace StringFlag {
constexpr int SourceShift = 0;
constexpr int SourceBits = 4;
constexpr uint32_t TargetIndirect = 0x10;
constexpr int OpShift = 8;
constexpr int OpBits = 4;
constexpr int VariantShift = 18;
}  // namespace StringFlag

namespace StringSource {
constexpr int32_t Literal = 0;
constexpr int32_t StringId = 1;
constexpr int32_t IndirectStringId = 2;
constexpr int32_t TextInput = 3;
}  // namespace StringSource

// StringOp codes (bits 8-11); the variant bit turns 0 and 1 into StripCodes
// and TakeLastChar and every other code into Set.
namespace StringOp {
constexpr int32_t Set = 0;
constexpr int32_t Append = 1;
constexpr int32_t FirstLine = 2;
constexpr int32_t TakeFirstLine = 3;
constexpr int32_t TakeFirstChar = 4;
constexpr int32_t ReadFile = 5;
constexpr int32_t WriteFile = 6;
constexpr int32_t ListFolder = 7;
constexpr int32_t RemoveAll = 8;
constexpr int32_t ReplaceAll = 9;
constexpr int32_t TextBefore = 10;
constexpr int32_t TextAfter = 11;
constexpr int32_t ReadBase64 = 14;
constexpr int32_t AppendAlias = 15;
// Codes of the variant bit, kept apart from the plain codes.
constexpr int32_t StripCodes = 100;
constexpr int32_t TakeLastChar = 101;
}  // namespace StringOp

constexpr int32_t kUtf8CodePage = 65001;
constexpr char kNotFound[] = "<<NotFound>>";

int32_t DecodeOp(int32_t flags) {
  const int32_t code = Field(flags, StringFlag::OpShift, StringFlag::OpBits);
  if (Field(flags, StringFlag::VariantShift, 1) == 0) return code;
  if (code == 0) return StringOp::StripCodes;
  if (code == 1) return StringOp::TakeLastChar;
  return StringOp::Set;
}

bool ReadsTarget(int32_t op) {
  switch (op) {
    case StringOp::Append:
    case StringOp::WriteFile:
    case StringOp::RemoveAll:
    case StringOp::ReplaceAll:
    case StringOp::TextBefore:
    case StringOp::TextAfter:
    case StringOp::AppendAlias:
      return true;
    default:
      return false;
  }
}

std::string WithoutCr(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

// Every occurrence of needle (searched past markers) replaced by repl; the
// search goes on after the inserted text, so it always ends.
//
// Mended: each replacement moved the rest of the text, so a text of many
// occurrences took minutes; the result is now built in one pass (the search
// only reads forward from where it starts, so searching the source after
// each occurrence finds what the search of the changed text found). With a
// limit it stops that many bytes in. A request to end the program stops it
// where it is (the rest copied unchanged).
std::string ReplaceEscaped(const std::string& text, const std::string& needle, const std::string& repl,
                           size_t limit = std::string::npos) {
  if (needle.empty()) return text;
  std::string out;
  out.reserve(std::min(text.size(), limit));
  size_t copied = 0;
  const size_t n = needle.size();
  if (n <= 3 && needle[0] != kMarkerStart) {
    // The walk of FindInEscapedText for short needles, here in line: a text
    // whose every byte is an occurrence is one step per byte, not one search.
    const char* data = text.data();
    const size_t size = text.size();
    size_t p = 0;
    while (p + n <= size && out.size() < limit) {
      if (data[p] == kMarkerStart) {
        if (p + 1 >= size) break;
        p += 1 + static_cast<uint8_t>(data[p + 1]);
        continue;
      }
      if (data[p] != needle[0] || std::memcmp(data + p, needle.data(), n) != 0) {
        ++p;
        continue;
      }
      out.append(data + copied, p - copied);
      out += repl;
      const size_t walked = p + n - copied;
      copied = p += n;
      if (EndRequestedDuringWork(walked + repl.size())) break;
    }
    if (out.size() < limit) out.append(text, copied, std::string::npos);
    if (out.size() > limit) out.resize(limit);
    return out;
  }
  const TextSearcher searcher(needle);
  int32_t pos = FindInEscapedText(text, searcher, 0);
  while (pos >= 0 && out.size() < limit) {
    out.append(text, copied, static_cast<size_t>(pos) - copied);
    out += repl;
    const size_t walked = static_cast<size_t>(pos) + needle.size() - copied;
    copied = static_cast<size_t>(pos) + needle.size();
    if (EndRequestedDuringWork(walked + repl.size())) break;
    pos = FindInEscapedText(text, searcher, static_cast<int32_t>(copied));
  }
  if (out.size() < limit) out.append(text, copied, std::string::npos);
  if (out.size() > limit) out.resize(limit);
  return out;
}

// Every occurrence of needle removed, the search starting again from the
// start of the text after each removal, so that the text around a removal
// is searched again ("aabb" without "ab" is empty).
//
// Removing and searching from the start again is quadratic; the text is
// instead walked once in place: the kept part at its front, the part still
// to search at its back, the removed bytes between. A removal can only make
// an occurrence that straddles it, so the walk backs up over the kept bytes
// whose search read the removed ones. The result is the same as that of the
// plain repeated search, which the tests compare it with. A request to end
// the program stops the walk where it is (the rest kept unchanged).
class OccurrenceRemoval {
 public:
  explicit OccurrenceRemoval(std::string text) : text_(std::move(text)), end_(text_.size()) {}

  // Needles of up to 3 bytes not starting a marker: the search steps over
  // display-code markers whole, reading a marker's length byte to do so.
  std::string SkippingMarkers(const std::string& needle) && {
    const size_t n = needle.size();
    std::vector<bool> walked(end_);  // kept bytes the search stood on
    while (end_ - rest_ >= n) {
      if (std::memcmp(&text_[rest_], needle.data(), n) == 0) {
        rest_ += n;
        const size_t removal = kept_;
        // The first search position whose step read a removed byte (its
        // comparison, or a marker's length byte); every one before it stands.
        const size_t reach = std::max<size_t>(n - 1, 1);
        size_t resume = removal;
        for (size_t q = removal >= reach ? removal - reach : 0; q < removal; ++q) {
          if (!walked[q]) continue;
          if (text_[q] == kMarkerStart ? q + 1 >= removal : q + n > removal) {
            resume = q;
            break;
          }
        }
        BackUpTo(resume);
        if (EndRequestedDuringWork(n + (removal - resume))) break;
        continue;
      }
      // Bytes that start neither a marker nor the needle are search
      // positions that match nothing: kept in one go.
      size_t run = 0;
      while (rest_ + run < end_ && text_[rest_ + run] != kMarkerStart && text_[rest_ + run] != needle[0]) ++run;
      if (run > 1) {
        std::fill(walked.begin() + static_cast<std::ptrdiff_t>(kept_),
                  walked.begin() + static_cast<std::ptrdiff_t>(kept_ + run), true);
        Keep(run);
        if (EndRequestedDuringWork(run)) break;
        continue;
      }
      size_t step = 1;
      if (text_[rest_] == kMarkerStart) {
        if (end_ - rest_ < 2) break;
        step = std::min<size_t>(size_t{1} + static_cast<uint8_t>(text_[rest_ + 1]), end_ - rest_);
      }
      walked[kept_] = true;
      for (size_t i = 1; i < step; ++i) walked[kept_ + i] = false;
      Keep(step);
      if (EndRequestedDuringWork(step)) break;
    }
    return Finish();
  }

  // Every other needle: each byte is a search position, so the searcher
  // jumps straight to the next occurrence.
  std::string Plain(const std::string& needle) && {
    const TextSearcher searcher(needle);
    const size_t n = needle.size();
    for (;;) {
      const size_t found = searcher.Find(std::string_view(text_).substr(0, end_), rest_);
      if (found == TextSearcher::npos) break;
      const size_t walked = found + n - rest_;
      Keep(found - rest_);
      rest_ += n;
      // An occurrence the removal made starts at most n - 1 bytes before it.
      BackUpTo(kept_ - std::min(kept_, n - 1));
      if (EndRequestedDuringWork(walked)) break;
    }
    return Finish();
  }

 private:
  // Moves of a few bytes, the most frequent, go without a call.
  void Move(size_t to, size_t from, size_t count) {
    if (to == from) return;
    if (count > 8) {
      std::memmove(&text_[to], &text_[from], count);
    } else if (to < from) {
      for (size_t i = 0; i < count; ++i) text_[to + i] = text_[from + i];
    } else {
      for (size_t i = count; i > 0; --i) text_[to + i - 1] = text_[from + i - 1];
    }
  }
  void Keep(size_t count) {
    Move(kept_, rest_, count);
    kept_ += count;
    rest_ += count;
  }
  void BackUpTo(size_t resume) {
    const size_t count = kept_ - resume;
    Move(rest_ - count, resume, count);
    kept_ -= count;
    rest_ -= count;
  }
  std::string Finish() {
    Keep(end_ - rest_);
    text_.resize(kept_);
    return std::move(text_);
  }

  std::string text_;
  size_t end_;
  size_t kept_ = 0;  // text_[0, kept_) is kept
  size_t rest_ = 0;  // text_[rest_, end_) is still to search
};

std::string RemoveEveryOccurrence(const std::string& text, const std::string& needle) {
  if (needle.empty()) return text;
  // As FindInEscapedText walks: needles of up to 3 bytes not starting a
  // marker skip markers whole; other needles are searched byte by byte.
  if (needle.size() <= 3 && needle[0] != kMarkerStart) return OccurrenceRemoval(text).SkippingMarkers(needle);
  return OccurrenceRemoval(text).Plain(needle);
}

// Byte length of the character at `start`: a display-code marker whole,
// else its UTF-8 length.
size_t CharLengthAt(const std::string& text, size_t start) {
  if (start >= text.size()) return 0;
  const size_t left = text.size() - start;
  if (text[start] == kMarkerStart) {
    const size_t length = left > 1 ? static_cast<uint8_t>(text[start + 1]) + size_t{1} : 1;
    return length > left ? left : length;
  }
  const int length = Platform::GetCharByteLength(kUtf8CodePage, std::string_view(text).substr(start));
  return length < 1 ? 1 : static_cast<size_t>(length);
}

size_t FirstCharLength(const std::string& text) { return CharLengthAt(text, 0); }

// A lead byte that starts no UTF-8 character (a continuation byte or 0xF8 and above).
bool HasInvalidLeadByte(const std::string& text) {
  if (text.empty() || text[0] == kMarkerStart) return false;
  const auto lead = static_cast<uint8_t>(text[0]);
  return (lead >= 0x80 && lead < 0xC0) || lead >= 0xF8;
}

struct SourceRef {
  int32_t kind = StringSource::Literal;
  int32_t arg = 0;  // args[3]
};

// The string id a variable source reads and writes back: args[3], or for an
// indirect source the id that args[3] holds when it names a number. The
// character takers test instead whether args[3] names no text (testText):
// a difference between the operations that games have always seen.
int32_t SourceId(EventContext& context, const SourceRef& source, bool testText) {
  if (source.kind != StringSource::IndirectStringId) return source.arg;
  const bool throughNumber = testText ? context.GetString(source.arg) == kErrorText : IsNumericVariableId(source.arg);
  return throughNumber ? context.GetNumber(source.arg) : source.arg;
}

// Writes the rest of a taken text back to the source variable (literal
// sources have none).
void WriteBackSource(EventContext& context, const SourceRef& source, const std::string& rest, bool testText) {
  if (source.kind == StringSource::StringId || source.kind == StringSource::IndirectStringId)
    context.SetString(SourceId(context, source, testText), rest);
}

void ReportBadFirstChar(const std::string& source) {
  ShowErrorBox(true,
               TranslateText("【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります("
                             "内部処理はUTF-8)"),
               source, DescribeErrorLocation());
}

bool ExecStringOperation(EventContext& context, const EventCommandLine& line) {
  const int32_t flags = Arg(line, 2);
  const int32_t op = DecodeOp(flags);
  const SourceRef sourceRef{Field(flags, StringFlag::SourceShift, StringFlag::SourceBits), Arg(line, 3)};
  const int32_t target = IdArg(context, line, 1, Flag(flags, StringFlag::TargetIndirect));

  // An expansion that stopped (at the budget of one string, or for a
  // close) ends the line: the target keeps what it held.
  bool stopped = false;
  // Appending to a text costs what it adds: the target grows in place
  // (appending a text to itself took minutes once it was megabytes long).
  if ((op == StringOp::Append || op == StringOp::AppendAlias) && sourceRef.kind != StringSource::TextInput &&
      !IsNumericVariableId(target)) {
    std::string source;
    if (sourceRef.kind == StringSource::Literal) {
      source = context.ExpandText(StringArg(line, 0), &stopped);
    } else if (sourceRef.kind == StringSource::StringId || sourceRef.kind == StringSource::IndirectStringId) {
      // A variable's text that holds no code is appended from where it is
      // held: the copy read, the expansion's copy and the append's each
      // took a text of 64 MiB whole (a close waited for them all).
      const int32_t sourceId = SourceId(context, sourceRef, false);
      if (const std::string* held = context.HeldString(sourceId); held && !MayHoldControlCodes(*held)) {
        CountWork(held->size());
        context.AppendString(target, *held);
        return true;
      }
      source = context.GetString(sourceId);
    }
    CountWork(source.size());
    if (!stopped) source = context.ExpandText(std::move(source), &stopped);
    if (!stopped) context.AppendString(target, source);
    return true;
  }

  std::string cur = ReadsTarget(op) ? context.GetString(target) : std::string();
  std::string source;
  switch (sourceRef.kind) {
    case StringSource::Literal:
      source = context.ExpandText(StringArg(line, 0), &stopped);
      if (stopped) return true;
      break;
    case StringSource::StringId:
    case StringSource::IndirectStringId:
      source = context.GetString(SourceId(context, sourceRef, false));
      break;
    case StringSource::TextInput:
      if (!OpenTextInput(context, line, target, cur, &cur)) return false;
      break;
    default:
      break;
  }

  CountWork(cur.size() + source.size());
  switch (op) {
    case StringOp::FirstLine:
    case StringOp::TakeFirstLine: {
      const std::string text = WithoutCr(source);
      const size_t lf = text.find('\n');
      source = text.substr(0, lf);
      if (op == StringOp::TakeFirstLine)
        WriteBackSource(context, sourceRef, lf == std::string::npos ? std::string() : text.substr(lf + 1), false);
      break;
    }
    case StringOp::TakeFirstChar: {
      if (HasInvalidLeadByte(source)) ReportBadFirstChar(source);
      const size_t length = FirstCharLength(source);
      WriteBackSource(context, sourceRef, source.substr(length), true);
      source.resize(length);
      break;
    }
    case StringOp::TakeLastChar: {
      size_t start = 0;
      size_t last = 0;
      // Mended: each step copied the rest of the text (a megabyte took
      // seconds); the walk now reads the text in place.
      while (start < source.size()) {
        last = start;
        start += CharLengthAt(source, start);
      }
      WriteBackSource(context, sourceRef, source.substr(0, last), true);
      source.erase(0, last);
      break;
    }
    case StringOp::RemoveAll:
    case StringOp::ReplaceAll:
    case StringOp::TextBefore:
    case StringOp::TextAfter: {
      // cur compares like an expanded text: its backslashes become markers.
      cur = ReplaceEscaped(cur, "\\", kLiteralBackslashMarker);
      if (op == StringOp::RemoveAll) {
        cur = RemoveEveryOccurrence(cur, source);
      } else if (op == StringOp::ReplaceAll) {
        // The result stops one byte past the string budget: the store cuts
        // it there anyway, and a doubling replacement would otherwise build
        // gigabytes first.
        const std::string replacement = context.ExpandText(StringArg(line, 1), &stopped);
        if (stopped) return true;
        cur = ReplaceEscaped(cur, source, replacement, static_cast<size_t>(Budgets().stringBytes) + 1);
      } else {
        const std::string needle = WithoutCr(source);
        const int32_t pos = FindInEscapedText(cur, needle, 0);
        if (pos < 0) {
          cur = kNotFound;
        } else if (op == StringOp::TextBefore) {
          cur.resize(static_cast<size_t>(pos));
        } else {
          cur.erase(0, static_cast<size_t>(pos) + needle.size());
        }
      }
      source.clear();
      break;
    }
    case StringOp::StripCodes:
      source = StripTextEscapes(source);
      break;
    case StringOp::ReadFile:
      if (!StringFileRead(context, line, &source)) return true;
      break;
    case StringOp::WriteFile:
      StringFileWrite(context, line, source, cur);
      return true;
    case StringOp::ListFolder:
      source = StringFolderList(source);
      break;
    case StringOp::ReadBase64:
      if (!StringFileReadBase64(source, &source)) return true;
      break;
    default:
      break;
  }

  // The expansion takes the source, and a result that starts empty takes
  // the expansion: a text is copied once less on each (a line on 64 MiB
  // copied it about four times).
  std::string result = std::move(cur);
  if (!stopped) {
    std::string expanded = context.ExpandText(std::move(source), &stopped);
    if (result.empty()) result = std::move(expanded);
    else result += expanded;
  }
  if (stopped) return true;
  if (IsNumericVariableId(target)) {
    context.SetNumber(target, LeadingInteger(result));
  } else {
    context.SetString(target, std::move(result));
  }
  return true;
}

}  // namespace

void RegisterStringOperationCommands() {
  RegisterCommand(EventCommandCode::StringOperation, HandlerKind::Return, ExecStringOperation);
}
