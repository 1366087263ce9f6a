// The cause line's paths shortened and its rows broken for the band.
#include "shell/errors/cause_rows.h"

namespace {

// What a band can show of a cause at most: two rows of the widest screen in
// the narrowest glyphs, and the game folder's path the shortening drops.
constexpr size_t kMaxShownCauseBytes = 16 * 1024;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether the character after a bare folder's path ends the path there (a
// space, punctuation or the line's end), not a longer name that begins the
// same ("/games/My Game2").
bool EndsPath(std::string_view text, size_t at) {
  if (at >= text.size()) return true;
  const char c = text[at];
  return c == ' ' || c == ':' || c == ';' || c == ',' || c == ')' || c == '"' || c == '\'' || c == '.';
}

std::string LastNameOf(std::string_view folderWithoutSlash) {
  const size_t slash = folderWithoutSlash.find_last_of('/');
  return std::string(slash == std::string_view::npos ? folderWithoutSlash : folderWithoutSlash.substr(slash + 1));
}

}  // namespace

std::string ShortenedCausePaths(std::string_view cause, const std::vector<std::string>& gameFolders) {
  if (cause.size() > kMaxShownCauseBytes) {
    size_t cut = kMaxShownCauseBytes;
    while (cut > 0 && IsContinuationByte(cause[cut])) --cut;
    cause = cause.substr(0, cut);
  }
  std::string text(cause);
  for (const std::string& folder : gameFolders) {
    if (folder.size() < 2 || folder.back() != '/') continue;
    const std::string_view bare = std::string_view(folder).substr(0, folder.size() - 1);
    const std::string name = LastNameOf(bare);
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find(bare); at != std::string::npos; at = text.find(bare, at + 1)) {
      if (at < from) continue;
      const size_t end = at + bare.size();
      if (end < text.size() && text[end] == '/') {
        out.append(text, from, at - from);  // a path in the game folder: relative to it
        from = end + 1;
      } else if (EndsPath(text, end)) {
        out.append(text, from, at - from).append(name);  // the game folder itself: its name
        from = end;
      }
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

std::vector<std::string> CauseRows(std::string_view cause, const std::function<bool(std::string_view)>& fits) {
  if (cause.empty()) return {};
  if (fits(cause)) return {std::string(cause)};
  // The longest start that fits, at a character's boundary (the width grows
  // with the length, so it is found by halving).
  size_t low = 0, high = cause.size();  // fits(cause[0, low)), not fits(cause[0, high))
  while (high - low > 1) {
    size_t mid = low + (high - low) / 2;
    while (mid > low && IsContinuationByte(cause[mid])) --mid;
    if (mid == low) {
      mid = low + 1;
      while (mid < high && IsContinuationByte(cause[mid])) ++mid;
      if (mid == high) break;
    }
    if (fits(cause.substr(0, mid)))
      low = mid;
    else
      high = mid;
  }
  size_t cut = low;
  // Between words where the start holds a space past its first word.
  if (const size_t space = cause.substr(0, low + 1).find_last_of(' '); space != std::string_view::npos && space > 0)
    cut = space;
  if (cut == 0) {
    // Not even one character fits: the line stays whole, cut by the edge.
    return {std::string(cause)};
  }
  std::string_view rest = cause.substr(cut);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  std::string_view first = cause.substr(0, cut);
  while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
  if (rest.empty()) return {std::string(first)};
  return {std::string(first), std::string(rest)};
}
