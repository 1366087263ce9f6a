// Graphics the presentation keeps and rebuilds: the graphic cache, fonts and
// icons, the mask screen and the transition screens.
//
// The shell's form: the operations the start-up, the title start, the frame
// step and the graphics restore call; the caches arrive with the
// presentation.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "presentation/effects/mask_screen.h"
#include "presentation/effects/screen_transition.h"

// Images of the game data, loaded once per map and split into a grid of
// cells. An entry's handle list holds the whole image first, then the cells
// row by row (column c, row r is element 1 + r x xDivisions + c). Entry
// indices are given in load order and stay until the cache is cleared.
struct GraphicCache {
  // File name as passed -> entry; forgotten past the name budget (the next
  // load of a name finds its entry again through files).
  std::map<std::string, int32_t> names;
  // The file behind each entry (FileCacheKey of its path): every spelling
  // of one file shares its entry instead of decoding the image again.
  std::map<std::string, int32_t> files;
  std::vector<std::vector<Platform::Handle>> handles;
  std::vector<int32_t> xDivisions, yDivisions;
  // The path each entry was read from (a graphics reload reads it again
  // when no kept name leads to the entry any more).
  std::vector<std::string> paths;
  // Names whose load failed: reported once, then refused quietly until the
  // cache is cleared or the names are forgotten.
  std::set<std::string> failedNames;
  // Bytes of names and failedNames (GraphicCacheNameBytes each), within
  // the graphicCacheNameBytes budget.
  int64_t nameBytes = 0;
  // Pixels of the whole images decoded since the last clear and what their
  // cells count (CellRecordPixels), within the budget of decoded image
  // pixels, which the pictures' images share.
  int64_t decodedPixels = 0;
};
extern GraphicCache g_GraphicCache;
// What one cell (a sub-image's record and handle, about 128 bytes) counts in
// the decoded-pixel budget at least: the pixels of its bytes. A strip of
// cells of one pixel otherwise held 32 times what its pixels counted.
inline constexpr int64_t kCellRecordPixels = 32;
// What `cells` cells of cellPixels pixels each count beyond the pixels of
// their image: what each lacks of kCellRecordPixels.
inline int64_t CellRecordPixels(int64_t cells, int64_t cellPixels) {
  return cells * (cellPixels < kCellRecordPixels ? kCellRecordPixels - cellPixels : 0);
}
// Pixels held against the decodedImagePixels budget by every holder: the
// graphic cache, the pictures' images and copies with their cells, the mask
// images and the images loaded outside the caches (LoadDividedGraphic,
// CountLoadedGraphic).
int64_t HeldDecodedImagePixels();
// Whether `pixels` more fit in the decoded-pixel budget beside what is held;
// before it answers no, the loaded images whose handles are gone (every
// image is let go at once when the game returns to its title) stop counting.
bool DecodedImageRoomFor(int64_t pixels);
// The loaded images whose handles are gone stop counting (before a refusal,
// and where a count must hold only the live ones).
void ForgetReleasedLoadedGraphics();
// About the bytes a kept name takes: its text and its node in the map or set.
int64_t GraphicCacheNameBytes(const std::string& name);

// Makes sure the file is cached. gridMode 1: the numbers are the cell width
// and height in pixels; otherwise they are the division counts. True when
// the file is cached afterwards. A cached name keeps its first grid.
bool LoadGraphic(int32_t xDivisions, int32_t yDivisions, int32_t gridMode, const std::string& name);
// The entry index of a cached name, -1 when it is not cached (a failed load
// never stands in for another image).
int32_t FindGraphicEntry(const std::string& name);
// Element of an entry's handle list (0 the whole image, then the cells);
// kNoHandle for a bad entry or element.
Platform::Handle GraphicCacheHandle(int32_t entry, int32_t element);
// Number of handles of an entry (0 for a bad entry).
int32_t GraphicCacheHandleCount(int32_t entry);
// Frees every graphic of the graphic cache and empties it.
void ClearGraphicCache();
// Loads every cached graphic again: mode 0 refills the existing images
// (after a platform restore), mode 1 releases and rebuilds every handle.
// Names are resolved as at load; a missing file is reported and the walk
// goes on. False when any file was missing.
bool ReLoadGraphic(int32_t mode);
// The same file-to-grid loading without the cache; the caller owns the
// handles. cells (may be null) is emptied and filled with the whole image
// and the cells when xDivisions > 1 or yDivisions > 1. quiet suppresses the
// report of a missing file. Returns the whole image or kNoHandle. The image
// and its cells count in the decoded-pixel budget until the caller gives
// the image back through ReleaseLoadedGraphic; past the budget it is
// refused with the over-budget report (kNoHandle, no cells).
Platform::Handle LoadDividedGraphic(int32_t xDivisions, int32_t yDivisions,
                                    std::vector<Platform::Handle>* cells, bool quiet,
                                    const std::string& name);
// Counts an image loaded outside the caches (a transition's rule image) in
// the decoded-pixel budget, with cellPixels for the cells made of it, until
// ReleaseLoadedGraphic; past the budget the image is released and refused
// with the over-budget report naming `name`: false.
bool CountLoadedGraphic(Platform::Handle image, int64_t cellPixels, const std::string& name);
// Releases a handle (an image from LoadDividedGraphic or CountLoadedGraphic,
// or one of its cells) and gives what the image counted back to the budget.
void ReleaseLoadedGraphic(Platform::Handle handle);
// Picture sources: a name beginning with "<<MYGAMES>>" lies in the game's
// folder under the documents folder, another name beginning with "<<" in
// the executable's folder, any other name in the game-data folder; every
// one passes the same path checks as the cache's own loads. shownPath gets
// the path the reports name; a refused name puts the rule it broke into
// *brokenRule.
// Stopped: the decode was cut short by a request to end the program; the
// file is sound, so nothing is reported or remembered as failed.
enum class GraphicFileStatus { Loaded, Missing, NotDecoded, Stopped };
bool ResolvePictureSourcePath(const std::string& name, std::string* path, std::string* brokenRule = nullptr);
// Whether the file of a source name can be opened.
bool PictureSourceFileExists(const std::string& name, std::string* shownPath);
// Reads and decodes the image of a source name into a new image. Where the
// program knows why it failed beyond a missing file (a refused name, a file
// too large, the decoder's reason), *cause gets it in one line.
GraphicFileStatus LoadPictureSourceImage(const std::string& name, Platform::Handle* image, std::string* shownPath,
                                         std::string* cause = nullptr);
// Chooses the font faces for the language setting.
void SelectDefaultFonts();
// Clears the font cache and loads the icon images again.
void LoadIcons();

// -1 applies the current confinement again, 0 releases, 1 confines.
void ConfineMouse(int32_t mode);
