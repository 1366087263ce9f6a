// String operation command: text assignment, editing, files, folders and queries.
#include <cstdint>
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
#include "services/error_report.h"
#include "services/resource_budgets.h"
#include "services/text/control_codes.h"
#include "services/text/escaped_text.h"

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
// limit it stops that many bytes in.
std::string ReplaceEscaped(const std::string& text, const std::string& needle, const std::string& repl,
                           size_t limit = std::string::npos) {
  if (needle.empty()) return text;
  std::string out;
  size_t copied = 0;
  int32_t pos = FindInEscapedText(text, needle, 0);
  while (pos >= 0 && out.size() < limit) {
    out.append(text, copied, static_cast<size_t>(pos) - copied);
    out += repl;
    copied = static_cast<size_t>(pos) + needle.size();
    pos = FindInEscapedText(text, needle, static_cast<int32_t>(copied));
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
// instead walked once, the kept part in `kept` and the rest reversed in
// `rest`. A removal can only create an occurrence that straddles it, so the
// walk backs up to the last search position that lies at least
// needle.size() - 1 bytes before it and whose step read nothing past it
// (the search steps over display-code markers whole for short needles and
// reads a marker's length byte to do so). The result is the same as that of
// the plain repeated search, which the tests compare it with.
std::string RemoveEveryOccurrence(const std::string& text, const std::string& needle) {
  if (needle.empty()) return text;
  const size_t n = needle.size();
  // As FindInEscapedText walks: needles of up to 3 bytes not starting a
  // marker skip markers whole; other needles are searched byte by byte.
  const bool skipsMarkers = n <= 3 && needle[0] != kMarkerStart;
  std::string kept;
  std::string rest(text.rbegin(), text.rend());
  std::vector<size_t> positions;  // the search positions walked in `kept`, ascending
  kept.reserve(text.size());
  auto restMatches = [&] {
    if (rest.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (rest[rest.size() - 1 - i] != needle[i]) return false;
    return true;
  };
  auto moveToKept = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) {
      kept.push_back(rest.back());
      rest.pop_back();
    }
  };
  while (rest.size() >= n) {
    const size_t position = kept.size();
    if (restMatches()) {
      rest.resize(rest.size() - n);
      // Back up: positions before the removal stay valid if their step read
      // only bytes before it.
      const size_t removal = position;
      const size_t earliest = removal >= n - 1 ? removal - (n - 1) : 0;
      size_t resume = 0;
      while (!positions.empty()) {
        const size_t p = positions.back();
        if (p <= earliest && p + 1 < removal) {
          resume = p;
          break;
        }
        positions.pop_back();
      }
      if (!positions.empty()) positions.pop_back();  // walked again from `resume`
      for (size_t i = kept.size(); i > resume; --i) rest.push_back(kept[i - 1]);
      kept.resize(resume);
      continue;
    }
    positions.push_back(position);
    if (skipsMarkers && rest.back() == kMarkerStart) {
      if (rest.size() < 2) break;
      const size_t length = size_t{1} + static_cast<uint8_t>(rest[rest.size() - 2]);
      moveToKept(length < rest.size() ? length : rest.size());
    } else {
      moveToKept(1);
    }
  }
  kept.append(rest.rbegin(), rest.rend());
  return kept;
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

  // Appending to a text costs what it adds: the target grows in place
  // (appending a text to itself took minutes once it was megabytes long).
  if ((op == StringOp::Append || op == StringOp::AppendAlias) && sourceRef.kind != StringSource::TextInput &&
      !IsNumericVariableId(target)) {
    std::string source;
    if (sourceRef.kind == StringSource::Literal)
      source = context.ExpandText(StringArg(line, 0));
    else if (sourceRef.kind == StringSource::StringId || sourceRef.kind == StringSource::IndirectStringId)
      source = context.GetString(SourceId(context, sourceRef, false));
    context.AppendString(target, context.ExpandText(source));
    return true;
  }

  std::string cur = ReadsTarget(op) ? context.GetString(target) : std::string();
  std::string source;
  switch (sourceRef.kind) {
    case StringSource::Literal:
      source = context.ExpandText(StringArg(line, 0));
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
        cur = ReplaceEscaped(cur, source, context.ExpandText(StringArg(line, 1)),
                             static_cast<size_t>(Budgets().stringBytes) + 1);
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

  std::string result = std::move(cur);
  result += context.ExpandText(source);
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
