// The cause line as a band over the game shows it: its paths shortened as
// the report's first line is (relative to the game folder), and broken onto
// the rows it needs where it is still wider than the band. On a 640-pixel
// game the line ran past the window's edge, and the folder that was wrong
// never showed ("...a file stands where the folder .../Games/My Firs").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The cause with every path that lies in one of the game folders (each
// ending in '/') given relative to it, and the game folder itself named by
// its own name. Only the start that a band can show is looked at (a line
// naming a file of megabytes is cut first).
std::string ShortenedCausePaths(std::string_view cause, const std::vector<std::string>& gameFolders);

// The rows the (shortened) cause takes: itself when fits says it fits;
// else, each path in it wider than half a row shortened in its middle (an
// ellipsis at characters' boundaries), as many rows as it needs, each
// broken after the last space of the longest start that fits (or after
// that start itself, at a character's boundary, where it holds no space),
// without the spaces that began it. The last of maxRows rows holds the rest,
// cut by the window's edge where still too long.
std::vector<std::string> CauseRows(std::string_view cause, const std::function<bool(std::string_view)>& fits,
                                   size_t maxRows);

// The rows of a cause shown over the game (the error band, the screenshot
// notice): ShortenedCausePaths with the game folder as the program names it
// and as the file system does (the platform's causes name real paths), then
// CauseRows. One shortening and one breaking for every cause drawn.
std::vector<std::string> GameCauseRows(std::string_view cause, const std::function<bool(std::string_view)>& fits,
                                       size_t maxRows);
