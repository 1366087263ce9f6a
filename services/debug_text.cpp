// The debug text of test play, its appenders, and where its characters are
// known to begin.
#include "services/debug_text.h"

#include <algorithm>
#include <deque>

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

}  // namespace

void AppendDebugText(const std::string& utf8) {
  Resync();
  const std::string piece = Utf8ToGameText(utf8, CurrentLocaleName());
  const size_t at = g_DebugText.size();
  g_DebugText += piece;
  if (!piece.empty() && g_known.starts.back() < at) g_known.starts.push_back(at);
  if (g_known.zero == std::string::npos) {
    const size_t zero = piece.find('\0');
    if (zero != std::string::npos) g_known.zero = at + zero;
  }
  g_known.size = g_DebugText.size();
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
