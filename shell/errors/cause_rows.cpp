// The cause line's paths shortened and its rows broken for the band.
#include "shell/errors/cause_rows.h"

#include "platform/files.h"
#include "services/game_globals.h"

namespace {

// What a band can show of a cause at most: two rows of the widest screen in
// the narrowest glyphs, and the game folder's path the shortening drops.
constexpr size_t kMaxShownCauseBytes = 16 * 1024;

// What stands for the middle of a path shortened to fit.
constexpr const char* kCauseEllipsis = "\xE2\x80\xA6";  // …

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

namespace {

// The longest start of text that fits, at a character's boundary (the width
// grows with the length, so it is found by halving); 0 when not even one
// character fits.
size_t LongestFittingStart(std::string_view text, const std::function<bool(std::string_view)>& fits) {
  size_t low = 0, high = text.size();  // fits(text[0, low)), not fits(text[0, high))
  while (high - low > 1) {
    size_t mid = low + (high - low) / 2;
    while (mid > low && IsContinuationByte(text[mid])) --mid;
    if (mid == low) {
      mid = low + 1;
      while (mid < high && IsContinuationByte(text[mid])) ++mid;
      if (mid == high) break;
    }
    if (fits(text.substr(0, mid)))
      low = mid;
    else
      high = mid;
  }
  return low;
}

// A path in a cause: a run of printable ASCII holding a separator (in a
// Japanese cause it is followed directly by the wording: "Game.iniに…").
// A path with spaces is taken word by word: each of its words breaks onto
// a row of its own where needed, so none is cut.
bool IsPathByte(char c) { return c > ' ' && c < 0x7F; }

// The path's start and end kept around an ellipsis, for a total of `keep`
// bytes of the path (the end given two thirds: the file's name is what a
// player looks for).
std::string ShortenedInItsMiddle(std::string_view path, size_t keep) {
  const size_t head = keep / 3;
  return std::string(path.substr(0, head)) + kCauseEllipsis + std::string(path.substr(path.size() - (keep - head)));
}

// Each path wider than half a row, shortened in its middle to half a row:
// a path of a deep folder took both rows and the reason after it was cut
// ("...cannot be written: a file" and nothing of where). Half a row is
// measured as a row holding the text twice.
std::string WithLongPathsShortened(std::string_view cause, const std::function<bool(std::string_view)>& fits) {
  const auto fitsHalfRow = [&fits](const std::string& text) { return fits(text + text); };
  std::string out;
  out.reserve(cause.size());
  size_t at = 0;
  while (at < cause.size()) {
    if (!IsPathByte(cause[at])) {
      out.push_back(cause[at++]);
      continue;
    }
    size_t end = at;
    while (end < cause.size() && IsPathByte(cause[end])) ++end;
    const std::string_view run = cause.substr(at, end - at);
    at = end;
    if (run.find_first_of("/\\") == std::string_view::npos || fitsHalfRow(std::string(run))) {
      out.append(run);
      continue;
    }
    size_t low = 0, high = run.size();  // ShortenedInItsMiddle(run, low) fits half a row, high does not
    while (high - low > 1) {
      const size_t mid = low + (high - low) / 2;
      if (fitsHalfRow(ShortenedInItsMiddle(run, mid)))
        low = mid;
      else
        high = mid;
    }
    out.append(ShortenedInItsMiddle(run, low));
  }
  return out;
}

}  // namespace

std::vector<std::string> CauseRows(std::string_view cause, const std::function<bool(std::string_view)>& fits,
                                   size_t maxRows) {
  if (cause.empty() || maxRows == 0) return {};
  if (fits(cause)) return {std::string(cause)};
  const std::string shortened = WithLongPathsShortened(cause, fits);
  std::vector<std::string> rows;
  std::string_view rest = shortened;
  while (!rest.empty()) {
    if (rows.size() + 1 == maxRows || fits(rest)) {
      rows.emplace_back(rest);  // the last row the band has: cut by the window's edge
      break;
    }
    const size_t room = LongestFittingStart(rest, fits);
    size_t cut = room;
    // Between words where the start holds a space past its first word.
    if (const size_t space = rest.substr(0, room + 1).find_last_of(' ');
        space != std::string_view::npos && space > 0)
      cut = space;
    if (cut == 0) {
      // Not even one character fits: the rest stays whole, cut by the edge.
      rows.emplace_back(rest);
      break;
    }
    std::string_view row = rest.substr(0, cut);
    while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
    rows.emplace_back(row);
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return rows;
}

std::vector<std::string> GameCauseRows(std::string_view cause, const std::function<bool(std::string_view)>& fits,
                                       size_t maxRows) {
  if (cause.empty()) return {};
  // Asked once per folder.
  static std::string asked, real;
  if (asked != g_ExeFolder) {
    asked = g_ExeFolder;
    real = Platform::ResolveExistingPath(g_ExeFolder);
    if (!real.empty() && real.back() != '/') real += '/';
  }
  std::vector<std::string> folders{g_ExeFolder};
  if (!real.empty() && real != g_ExeFolder) folders.push_back(real);
  return CauseRows(ShortenedCausePaths(cause, folders), fits, maxRows);
}
