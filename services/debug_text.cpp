// The debug text of test play, its appenders, and where its characters are
// known to begin.
#include "services/debug_text.h"

#include <algorithm>
#include <deque>

#include "catalogue/text_catalogue.h"
#include "services/resource_budgets.h"
#include "services/text/text_encoding.h"

std::string g_DebugText;
int32_t g_DebugWindowOpen = 0;
int32_t g_DebugWindowDirty = 0;

namespace {

// What is known of the debug text as it grew through the functions here.
struct KnownText {
  size_t size = 0;                  // g_DebugText's size when last seen here
  size_t zero = std::string::npos;  // the first zero byte
  std::deque<size_t> starts{0};     // positions where characters begin, ascending
};
KnownText g_known;

// The text was changed elsewhere (emptied or replaced): read it once more.
void Resync() {
  if (g_DebugText.size() == g_known.size) return;
  g_known.size = g_DebugText.size();
  g_known.zero = g_DebugText.find('\0');
  g_known.starts.assign(1, 0);
}

// Past its budget the text keeps its newest lines, about half the budget,
// behind a line that says older text was dropped: the window shows the tail
// anyway, and the cut is made once per half budget of text, not at every
// append. The cut falls after a line feed, which no lead or trail byte of
// the code pages the text can be in ever is, so a character is never split.
void KeepNewestDebugText() {
  const int64_t budget = Budgets().debugTextBytes;
  if (static_cast<int64_t>(g_DebugText.size()) <= budget) return;
  const size_t from = g_DebugText.size() - static_cast<size_t>(budget / 2);
  const size_t lineFeed = g_DebugText.find('\n', from);
  const size_t cut = lineFeed == std::string::npos ? g_DebugText.size() : lineFeed + 1;
  const std::string note =
      std::string(Utf8ToGameText(TranslateText("（デバッグテキストが上限を超えたため、これより前は削除しました）"),
                                 CurrentLocaleName())) +
      "\r\n";
  g_DebugText.replace(0, cut, note);
  // Positions move with the text: those in the dropped part go, the note
  // and the first kept line begin characters.
  std::deque<size_t> starts{0, note.size()};
  for (size_t start : g_known.starts)
    if (start > cut) starts.push_back(start - cut + note.size());
  if (starts.back() >= g_DebugText.size()) starts.pop_back();
  g_known.starts.swap(starts);
  if (g_known.zero != std::string::npos && g_known.zero >= cut)
    g_known.zero = g_known.zero - cut + note.size();
  else
    g_known.zero = g_DebugText.find('\0');
  g_known.size = g_DebugText.size();
}

}  // namespace

void AppendDebugText(const std::string& utf8) {
  Resync();
  const std::string piece = Utf8ToGameText(utf8, CurrentLocaleName());
  const size_t at = g_DebugText.size();
  g_DebugText += piece;
  // A start past the first zero byte is never asked for: the window shows
  // the text up to it.
  if (!piece.empty() && g_known.starts.back() < at && (g_known.zero == std::string::npos || at <= g_known.zero))
    g_known.starts.push_back(at);
  if (g_known.zero == std::string::npos) {
    const size_t zero = piece.find('\0');
    if (zero != std::string::npos) g_known.zero = at + zero;
  }
  g_known.size = g_DebugText.size();
  KeepNewestDebugText();
  // The starts go with the text they index: those before the tail the
  // window would show now are never asked for again. Mended: they were
  // dropped only by a refresh of the open window, so a text grown without
  // one (headless, a window that failed to open) kept 8 bytes a piece
  // beside it, up to 64 MB for 16 MB of text.
  const size_t length = DebugTextLengthBeforeZero();
  if (length > kDebugTextTailBytes) DebugTextCharacterStartAtOrBefore(length - kDebugTextTailBytes);
  g_DebugWindowDirty = 1;
}

bool AppendDebugTextIfOpen(const std::string& utf8) {
  if (g_DebugWindowOpen != 1) return false;
  AppendDebugText(utf8);
  return true;
}

bool ClearDebugTextIfOpen() {
  if (g_DebugWindowOpen != 1) return false;
  g_DebugText.clear();
  g_DebugWindowDirty = 1;
  return true;
}

size_t DebugTextLengthBeforeZero() {
  Resync();
  return g_known.zero == std::string::npos ? g_DebugText.size() : g_known.zero;
}

size_t DebugTextCharacterStartAtOrBefore(size_t limit) {
  Resync();
  std::deque<size_t>& starts = g_known.starts;
  // The limits asked for only grow with the text: a start that a later one
  // at or before the limit passes is not needed again.
  while (starts.size() > 1 && starts[1] <= limit) starts.pop_front();
  return starts.front() <= limit ? starts.front() : 0;
}

void NoteDebugTextCharacterStart(size_t position) {
  Resync();
  if (position > g_DebugText.size()) return;
  std::deque<size_t>& starts = g_known.starts;
  const auto at = std::lower_bound(starts.begin(), starts.end(), position);
  if (at == starts.end() || *at != position) starts.insert(at, position);
}

size_t DebugTextKnownStartsForTesting() { return g_known.starts.size(); }
