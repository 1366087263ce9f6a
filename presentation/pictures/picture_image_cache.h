// The images of the pictures: one set of cells per source name and
// divisions over one decode per image file, shared by every picture that
// shows them; the file check of delayed shows; the two screenshots; release
// of images that no picture shows any more.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "presentation/pictures/picture_cells.h"

struct PictureImageEntry {
  // The source name as given, "<<MYGAMES>>" tag included: a file of the
  // player's folder and a data file of the same name are different images.
  std::string fileName;
  int32_t divisionsX = 1, divisionsY = 1;  // as asked for (the key)
  int32_t graphic = -1;
  // Shared with the pictures that show the entry (PictureCells).
  PictureCells cells;
  int32_t imageWidth = 0, imageHeight = 0;
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t kindFlags = 0;  // bit 0 movie, bit 1 looping movie
  // The graphic belongs to the screenshot state, not to the cache.
  bool borrowedGraphic = false;
  // The decoded file whose graphic the entry shows (see decodedFiles);
  // empty when the entry owns its graphic (a movie) or borrows it.
  std::string fileKey;
  // Pixels of a graphic the entry owns itself.
  int64_t ownPixels = 0;
};

// One decoded image file and the number of entries that show it.
struct PictureDecodedFile {
  int32_t graphic = -1;
  int32_t users = 0;
  int64_t pixels = 0;
  // The file as it was read: a show that finds it changed since (a file
  // the game replaced while its old decode stayed shared) decodes it again.
  // path is as the name gave it; the stamp is of the loose file the name
  // led to then, whose real path is the file's key.
  std::string path;
  Platform::FileStamp stamp;
  // The frame (PictureImageCache::frame) of the last look at the file: a
  // game that shows one file a thousand times a frame asks the file system
  // once (a look costs about as much as the show itself).
  int64_t checkedFrame = 0;
  // The frame from which a look a show could not take is owed to the file
  // (PictureImageCache::owedLooks); -1 when none is owed.
  int64_t lookDue = -1;
};

struct PictureImageCache {
  std::vector<PictureImageEntry> entries;
  // Positions in entries by the hash of their names: a show looked through
  // every entry (20,000 held made 100 new shows a frame ten times slower).
  std::unordered_multimap<size_t, int32_t> byName;
  // Names whose images became unused since the last release pass (a picture
  // showed something else or was erased); released at the end of the frame
  // update when no picture shows them. Names compare byte for byte.
  std::set<std::string> releaseCandidates;
  // The picture that named each candidate most recently, when it gave its
  // number: that picture, while erased but still listed (it has queued
  // operations), does not hold the image.
  std::map<std::string, int32_t> lastOwners;
  // Still images by the file behind the name (FileCacheKey of its path).
  // Entries are keyed by the name as given, but a game can name one small
  // file under any number of spellings and divisions; decoding it again for
  // each made one 50 KB image of 4096 x 4096 take gigabytes. Movies are not
  // shared: each entry plays its own.
  std::map<std::string, PictureDecodedFile> decodedFiles;
  // The decoded loose files by the identity (device, file number) they had
  // when read, to their keys: the writer names the file it replaced by its
  // identity, and one lookup finds what was decoded from it.
  std::multimap<std::pair<uint64_t, uint64_t>, std::string> decodedByIdentity;
  // The pictures' own full-size copies of their images (a filter's copy),
  // by handle, with their pixels. Each belongs to its picture, not to the
  // cache: Clear leaves them, and the picture gives its copy back through
  // ReleasePictureImageCopy.
  struct CopyCount {
    int64_t pixels = 0;
    int64_t cellPixels = 0;
  };
  std::map<int32_t, CopyCount> pictureCopies;
  // Pixels of the graphics the cache owns (decoded files and movies) and of
  // the pictures' copies; they count against the decoded-pixel budget with
  // the graphic cache's (HeldDecodedImagePixels).
  int64_t decodedPixels = 0;
  // What the cells the pictures made over their copies count in the same
  // budget (CellRecordPixels).
  int64_t copyCellPixels = 0;
  // About the bytes the entries take (PictureEntryBytes), counted against
  // the pictureImageEntryBytes budget.
  int64_t entryBytes = 0;
  // Frames counted by the release pass, and the looks at decoded files in
  // this one (see kFileLooksPerFrame).
  int64_t frame = 0;
  int32_t looksThisFrame = 0;
  // Looks owed to files that a show could not look at (the frame's looks
  // spent, or the file looked at a few frames before), by the frame they
  // fall due and the file's key (the key in decodedFiles, which stays put
  // while the decode is kept; the decode's release takes its look back):
  // the frame's release pass takes them in that order, so every show sees
  // an outside change within a bounded number of frames whatever else is
  // shown (README).
  std::set<std::pair<int64_t, const std::string*>> owedLooks;

  int32_t Find(const std::string& name, int32_t divisionsX, int32_t divisionsY) const;
  // Appends an entry and indexes it; its position.
  int32_t Add(PictureImageEntry entry);
  // Builds byName again after entries moved.
  void IndexEntries();
  // Keeps the decode of a file under its key (and its identity).
  void AddDecodedFile(const std::string& fileKey, PictureDecodedFile file);
  // Releases the cells of the entry, and its graphic once no other entry
  // shows it. The caller removes the entry from entries.
  void ReleaseEntry(const PictureImageEntry& entry);
  // Releases every image and empties the cache; the candidates of this
  // frame stay (their pass then finds nothing of them to release), and so
  // do the pictures' copies.
  void Clear();
};
extern PictureImageCache g_PictureImageCache;

// About the bytes an entry of a name with the given number of cells takes:
// its name three times (the entry, and the frame's release candidates and
// their owners keep it too), the entry itself and each cell's image.
int64_t PictureEntryBytes(const std::string& name, int64_t cells);

// Source names found once (a delayed show does not open them again), and
// the bytes they take within the knownPictureFileBytes budget.
struct KnownPictureFiles {
  std::set<std::string> names;
  int64_t bytes = 0;
  void Clear();
};
extern KnownPictureFiles g_KnownPictureFiles;
// About the bytes a known name takes: its text and its node in the set.
int64_t KnownPictureFileBytes(const std::string& name);

// True when the source needs no file or its file can be opened; reports a
// missing file.
bool CheckPictureFile(const std::string& name);

// While one lives, a source found missing is reported again without being
// looked for again (CheckPictureFile and Game_Picture::LoadSource): a range
// show looked for the same missing file once a number, 125,000 lookups in
// one line. Lives as long as one command; memos do not nest.
class MissingPictureSourceMemo {
 public:
  MissingPictureSourceMemo();
  ~MissingPictureSourceMemo();
  MissingPictureSourceMemo(const MissingPictureSourceMemo&) = delete;
  MissingPictureSourceMemo& operator=(const MissingPictureSourceMemo&) = delete;
};

// A picture's own full-size copy of an image of width x height (a render
// target with alpha), counted in the decoded-pixel budget with what the
// cells the picture makes over it count (cellPixels, CellRecordPixels) until
// it is given back. Past the budget, once the images no picture shows are released,
// the copy is refused with the over-budget report naming the picture's
// source: kNoHandle, and the game goes on.
int32_t CreatePictureImageCopy(int32_t width, int32_t height, int64_t cellPixels, const std::string& sourceName);
// Releases a copy made by CreatePictureImageCopy and gives its pixels back
// to the budget.
void ReleasePictureImageCopy(int32_t copy);

// How a picture names an image for MarkPictureImageForRelease.
enum PictureImageReleaseMode : int32_t {
  kPictureImageCancel = -1,           // shown again: no longer a candidate
  kPictureImageReleaseByPicture = 0,  // a candidate, left by the given picture
  kPictureImageRelease = 1,           // a candidate without owner (any other value too)
};
// The image of the name becomes a release candidate or stops being one.
void MarkPictureImageForRelease(const std::string& name, int32_t mode, int32_t pictureNumber = -1);
// Once per frame, after the picture update: every image of a candidate name
// that no listed picture shows (its last owner, erased, does not count) is
// released, each of its division variants; then the candidates are
// forgotten, kept ones too.
void ReleaseUnusedPictureImages();
// Drops the cache entries of the name and loads it again into every picture
// that shows it (a new screenshot).
void ReloadImageFileEverywhere(const std::string& name);
// The file at path was replaced (the one writer tells it): the decode of
// that file is dropped, whatever name, spelling or divisions showed it, and
// every picture that showed it loads it again.
// replaced is the file that lay at path before (its identity finds the
// decodes of it); a decode under path itself goes too.
void ReloadPicturesOfReplacedFile(const std::string& path, const Platform::FileStamp& replaced);

// Releases every cached image and loads each picture's source again (a
// rebuild of the graphics); a movie picture keeps its position and settings,
// a filtered picture whose source did not change the pixels it shows (its
// filters are applied again only to a changed source).
void ReloadAllPictureImages();

// Screenshots of the drawn screen: kind 1 the map (taken by the frame after
// the map view and the screen effects), kind 2 the whole screen (taken when
// a picture asks for it).
struct PictureScreenshot {
  int32_t cpuImage = -1;
  int32_t graphic = -1;
  int32_t requested = 0;
  int32_t takenThisFrame = 0;
};
struct PictureScreenshots {
  PictureScreenshot map, screen;
  PictureScreenshot& OfKind(int32_t kind) { return kind == 1 ? map : screen; }
};
extern PictureScreenshots g_PictureScreenshots;
// Takes a capture when none exists yet or one was requested and none was
// taken in this frame; 1 when a capture was taken. A new map capture is
// loaded at once into the pictures that show it.
int32_t CapturePictureScreenshot(int32_t kind);
// Once per frame: the next request may take a new capture.
void ClearScreenshotTakenFlags();
// Releases both screenshots (title start and shutdown).
void ReleasePictureScreenshots();
