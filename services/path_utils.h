// Paths, folders, text files and the clipboard. Narrow text is UTF-8; paths
// use "/" (a "\" from game data is accepted wherever a path is looked up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The folder that plays the executable's role: the current folder at start
// (stored on first use, or set by SetExeFolder at start-up), "/" separators,
// ending with "/".
std::string GetExeFolder();
std::u16string GetExeFolderW();
void SetExeFolder(const std::string& folder);

// "<<MYGAMES>>" paths: the user's documents folder + "/My Games/" + the game
// title without "\" and "/" + "/" (no title folder for an empty title).
// Modes: 0 expanded path, 1 base folder, 2 path relative to the base, 4 "1"
// when the marker applies; see the definition for the rules without marker.
std::string ExpandMyGamesPath(const std::string& path, const std::string& gameTitle, int32_t mode);

// Creates the folders of relativePath under baseFolder (existing ones are
// reused whatever their letter case) and returns the file-name part. Refuses
// (empty result, nothing created) absolute paths, drive prefixes, ".."
// segments and an existing segment that is a link leaving baseFolder or
// leading nowhere (the rule of ResolveUnderFolder); new folders are made
// only where that rule resolves their parents, never through a link. The
// current folder is not changed.
std::string MakeFoldersForPath(const std::string& relativePath, const std::string& baseFolder);

// The longest path an event may name (bytes, below its base): a longer name
// can never be looked up, so stores that keep names for a later lookup may
// refuse longer ones before keeping them.
inline constexpr size_t kMaxEventPathBytes = 4096;

// The one check and join for every path that an event names (text files,
// folder lists, CSV files, save names, downloads, file commands). The path
// is game data, so it is treated as hostile: "\" becomes "/"; refused are
// the empty path (unless allowEmpty: the folder itself), a leading
// separator, drive prefixes and any ":", "." and ".." segments, empty
// segments (one trailing separator only with allowEmpty, for folders),
// control characters, segments over 255 bytes and paths over 4096 bytes.
// Every other name is a file name ("Hero..png", "100%.png"). A
// "<<MYGAMES>>" prefix selects the documents base (the game's "My Games"
// folder); otherwise the path is joined to defaultBase. No existing segment
// may be a symbolic link that leaves the base or leads nowhere
// (Platform::ResolveBeneath). Existing segments take their real letter case
// (lookups fold case).
struct EventPath {
  std::string base;      // the base folder, "/" separators, trailing "/"
  std::string relative;  // the checked path below the base, "/" separators
  std::string full;      // base + relative with the real names of existing segments
  bool myGames = false;  // the base is the documents folder
};
bool ResolveEventPath(const std::string& path, const std::string& defaultBase, const std::string& gameTitle,
                      EventPath* out, bool allowEmpty = false, std::string* brokenRule = nullptr);
// The same check for a path already split from its base (save files). A
// refused path puts the rule it broke, in words, into *brokenRule.
bool ResolveUnderFolder(const std::string& baseFolder, const std::string& relative, EventPath* out,
                        bool allowEmpty = false, std::string* brokenRule = nullptr);

// A file name that game data gives (images, sounds, fonts, ".common"
// imports, ...) joined to the folder it is relative to, under the rule of
// ResolveUnderFolder; path gets folder + the name with "/" separators.
bool ResolveGameFileName(const std::string& name, const std::string& folder, std::string* path,
                         std::string* brokenRule = nullptr);

// "name.avi", ".mp4", ".mpg" or ".ogv" in any letter case.
bool IsMovieFileName(const std::string& name);

// The key under which a cache keeps a file a game names. Game data comes
// from Windows, where "Hero.PNG", "hero.png" and "Data\hero.png" are one
// file, so each spelling must find the one cached copy: the file's real path
// where it lies loose (every spelling resolves to it), else the name with
// ASCII letters folded and "\" as "/" (a member of an archive).
std::string FileCacheKey(const std::string& path);
// The key FileCacheKey gives a path that is no loose file.
std::string FoldedFileCacheKey(const std::string& path);

// Moves everything in source (names not beginning with ".") into target,
// replacing files there; sub-folders are merged recursively and removed
// when empty. Symbolic links are moved as links, never followed. 1 done, 0
// failed or refused (missing source, the same folder, a target inside the
// source).
int32_t MoveFolderContents(const std::string& source, const std::string& target);

// Writes text (up to its first zero byte) to fileName, each LF as CR LF. On
// failure shows the write-error message box and returns false.
bool WriteTextFile(const std::string& text, const std::string& fileName);

// The line that tells why the write to path that just failed did, in the
// game's language: "<shownName> cannot be written: <cause>", from the failed
// write's error (a full disk, a read-only medium) or what the file system
// shows in the way, else "". Called right after the failed write.
std::string WriteFailureCauseLine(const std::string& shownName, const std::string& path);

// Clipboard text. SetClipboardText refuses the empty text.
bool SetClipboardText(const std::string& utf8Text);
std::u16string GetClipboardText();

// For file operations that must make another folder current for a while:
// makes the executable's folder (GetExeFolder) current again when it ends,
// however the operation leaves.
class CurrentFolderGuard {
 public:
  CurrentFolderGuard() = default;
  ~CurrentFolderGuard();
  CurrentFolderGuard(const CurrentFolderGuard&) = delete;
  CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;
};
