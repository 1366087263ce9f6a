// What a game's data may make the player allocate. A game is data from a
// stranger: a few kilobytes can claim gigabytes (a member of zeros, a map
// of 600 million cells, millions of empty database rows). Every reader
// checks what a file claims against these budgets before it allocates, and
// refuses the file past them (as damaged past what a writer could make:
// FormatLimits). Tests lower them to keep their crafted inputs small.
#pragma once

#include <cstdint>
#include <string>

struct ResourceBudgets {
  // A data or text file read whole (Game.dat, maps, databases, common
  // events, tile sets, text files a game reads).
  int64_t fileBytes = int64_t{64} << 20;
  // An archive member decoded whole (compressed members are decoded at once).
  int64_t decodedMemberBytes = int64_t{512} << 20;
  // Common events of the game (imports included): the editor's ids stay far
  // below; each event costs some kilobytes of self slots and lists.
  int32_t commonEvents = 20000;
  // Bytes the stored command lines and move routes take in memory
  // (CommandMeter: a line is a 168-B record and its allocations where the
  // file holds 4 bytes, 50 times more), over the common events (imports
  // included) and the loaded map, counted as they are read; what preparing
  // the common events adds (targets and slots) counts with them. A large game
  // holds some 200,000 lines (~40 MB) in its common events and a few
  // thousand in a map; 256 MiB holds about 1.3 million lines, six times
  // that. A file past it is refused as too large.
  int64_t eventCommandBytes = int64_t{256} << 20;
  // Database types and rows of one database: value ids address 100 types of
  // 10,000 rows; ten times both leaves room for data other tools made.
  int32_t databaseTypes = 1000;
  int64_t databaseRows = 1000000;
  // Bytes the rows of the three databases hold together (DatabaseRowBytes
  // a row: its cells, its two vectors and its data name), and their
  // definitions (a crafted 64 MB definition file of empty names and lists
  // held ~1.8 GB; an ordinary big one ~15 MB). The row budget
  // alone let each database take ~400 MB of numbers, 1.2 GB for the three;
  // 400 MiB holds ~820,000 rows of 100 number cells, 81 full types of
  // 10,000 rows, far more than games use.
  int64_t databaseBytes = int64_t{400} << 20;
  // Bytes of the header blocks (the file tables) of all the archives open at
  // once, held for as long as each is open: one is bounded by fileBytes, and
  // up to kMaxOpenArchives may be open, 256 GB in all. A game of 50,000 files
  // has tables of ~5 MB in all; an archive whose table passes half of this
  // is refused its preload into memory while it is open as a file (and read
  // as a file). Past it the archive is not opened and its folder's loose
  // files are read instead.
  int64_t archiveHeaderBytes = int64_t{64} << 20;
  // Bytes of the private font files of the game and data folders, which the
  // platform keeps whole for the run (each up to 256 MB, any number of
  // them): a game ships a face or two of 5 to 20 MB. Past it a font file is
  // not added, with a line saying so, and its text is drawn in the face
  // that stands in for it.
  int64_t privateFontBytes = int64_t{64} << 20;
  // Tile sets of TileSetData.dat: games use some hundreds; each takes about
  // 2.3 KB in memory where the file stores 46 to 142 bytes (64 MB of empty
  // ones asked for 3.4 GB), 10,000 about 23 MB. Their names and tables hold
  // at most fileBytes beside.
  int32_t tilesets = 10000;
  // Cells of one map (10,000 x 10,000).
  int64_t mapCells = int64_t{10000} * 10000;
  // Bytes of one string variable.
  int64_t stringBytes = int64_t{64} << 20;
  // Bytes of all the strings held at once: string variables, common-event
  // self strings and database string cells (room for three databases loaded
  // whole at the file budget and as much again for the game's own texts).
  int64_t stringTotalBytes = int64_t{512} << 20;
  // Pixels the graphic cache and the picture image cache hold decoded at
  // once (a map's tile sets, characters, layers and windows, the pictures'
  // images and movies, the copies filtered pictures make of their images):
  // 256 M pixels, 1 GiB.
  int64_t decodedImagePixels = int64_t{256} << 20;
  // Bytes of 16-bit PCM of one sound decoded whole (about 12 minutes of
  // stereo at 44.1 kHz; longer music is streamed), which also bounds the
  // sound files read, and of all the decoded sounds held at once (three
  // such sounds, 36 minutes: the rest of the 4 GiB the stores share).
  int64_t decodedSoundBytes = int64_t{128} << 20;
  int64_t decodedSoundTotalBytes = int64_t{384} << 20;
  // Numbers one range show or range copy of pictures carries out (a million
  // records, about 1.0 GB): ranges are carried out whole up to here, while a
  // range of every int32 number would ask for terabytes.
  int64_t pictureRange = 1000000;
  // Picture records held at once, all numbers together (ranges, copies and
  // single shows): the range budget alone let each range add another
  // million.
  int64_t pictures = 1000000;
  // Delayed operations queued on one picture, and on all pictures together
  // (a delayed show or move a frame in a loop otherwise queues without end).
  int64_t pictureQueue = 10000;
  int64_t pictureQueueTotal = 1000000;
  // Bytes the picture image cache's entries take (one per source name and
  // divisions shown; PictureEntryBytes), those no picture shows included
  // until the frame's end: past it those are released at once, and a new
  // entry that still does not fit is refused with the over-budget report.
  // About 5,000 names of the longest path (4 KB), or half a million cells.
  int64_t pictureImageEntryBytes = int64_t{64} << 20;
  // Bytes of the source names delayed shows found (KnownPictureFileBytes):
  // only a note that the file exists, so past it they are all forgotten and
  // the next check looks at its file again. About 4,000 names of 200 bytes.
  int64_t knownPictureFileBytes = int64_t{1} << 20;
  // Bytes of the names the graphic cache keeps (GraphicCacheNameBytes: the
  // spellings of cached files and the names that failed): past it they are
  // forgotten and looked up again, a failed one reported again. A name a
  // frame from a string otherwise grew them for as long as the map lasted.
  int64_t graphicCacheNameBytes = int64_t{1} << 20;
  // Filter records kept on one picture, and on all pictures together (each
  // filter effect adds one until a show or a clear of the filters; a loop of
  // filters otherwise grew without end): about 56 bytes each. A picture's
  // full list first merges the records that compose (neighbouring plain hue
  // turns, pairs of inversions: a colour cycle folds); only records that do
  // not compose are refused past it.
  int64_t pictureFilters = 1000;
  int64_t pictureFiltersTotal = 100000;
  // Pictures holding extras at once (effects, four corners, filters, movie
  // settings, cuts, the mask setting, delayed operations: PictureExtras,
  // about 620 bytes each with its allocation), counted over the live
  // pictures (the copies save snapshots hold are within saveSnapshotBytes):
  // one range effect otherwise gave a million pictures extras, about
  // 1.0 GB. 100,000 hold about 62 MB.
  int64_t pictureExtras = 100000;
  // Stamps the mask screen records since its last fill (replayed after a
  // graphics reload; a loop of stamps otherwise grew without end): past it
  // the record is folded into the layer's values (a byte a pixel of the
  // screen) and the stamp made, never refused. And the
  // mask images it keeps by name, loaded or failed. The decoded masks count
  // in decodedImagePixels.
  int64_t maskStamps = 100000;
  int64_t maskImages = 1000;
  // Pixels of one rendered glyph (a font whose em square is tiny asks for
  // glyphs of gigabytes). The glyphs the fonts keep rendered, all fonts
  // together, take a byte a pixel out of the decoded-pixel budget: a
  // quarter of its pixels, a sixteenth of its memory (GlyphCacheBytes).
  int64_t glyphPixels = int64_t{4} << 20;
  // Bytes of save files held in memory for the values games read and write
  // inside them (their files' sizes, or their lists where those hold more):
  // past it the least recently used are given back, written first when a
  // change is pending.
  int64_t saveSnapshotBytes = int64_t{256} << 20;
  // Names of save files known to be missing without a snapshot held (a game
  // reading a new save name every line otherwise grows them without end):
  // past it they are forgotten and looked up again when named again. Names
  // of at most ~4 KB (a long folder): ~40 MB; ~4 MB for usual folders.
  int64_t saveNames = 10000;
  // Bytes of "Game_ErrorLog.txt" (a report every frame otherwise fills the
  // disk): past it one closing line says where it stopped, and later
  // reports are shown but not logged. Test play's "Log.txt" keeps to the
  // same bytes the same way.
  int64_t errorLogBytes = int64_t{16} << 20;
  // Bytes one downloaded zip may unpack to, every byte inflated counted
  // (refused and damaged entries included): entries are written in pieces,
  // so this bounds the disk and the time of one unpack (on the main thread,
  // looking for a close between pieces), not memory.
  int64_t unpackedZipBytes = 1000000000;
  // Bytes of the debug text while the debug window is open (a debug-text
  // line every frame otherwise grows it for as long as the game runs): past
  // it the oldest half is dropped, the window shows the newest lines anyway.
  int64_t debugTextBytes = int64_t{16} << 20;
  // Sound effects queued (delayed or playing) at once: each tagged one holds
  // a copy of its sound's voice, and a delayed effect played every frame
  // otherwise queues copies without end.
  int64_t soundEffects = 10000;
  // Numbers the debug-text watches follow, in each of the picture and the
  // value watch sets (a loop watching a new number every line otherwise
  // grows them without end).
  int64_t watchedNumbers = 10000;
  // Places for the self variables of map events, all maps together: each
  // map keeps one for every event up to the highest written (a write at the
  // highest event of every map otherwise asks for 2.4 GB). A million places
  // of ten values each take about 80 MB.
  int64_t mapSelfEvents = 1000000;
};

// The defaults are made for a machine of 4 GiB. The budgets of a machine
// of `bytes` (0: the defaults' own): below 4 GiB the budgets of the stores
// that play grows (strings, pictures and their records, decoded images and
// sounds, the rows and bytes play adds to the databases, save snapshots,
// logs, queues) are lowered in proportion (512 MB: an eighth), so they fit
// the machine together. What the game's own files hold is not: files and
// archive members read whole, common events and their lines, the database
// files' types, rows and bytes, map cells, tile sets, archive tables,
// private fonts, the picture image cache's entries and the names caches, a
// downloaded zip's bytes.
ResourceBudgets BudgetsOfMachine(uint64_t bytes);
// The runner's start: the budgets of the machine RUNNER_MEMORY_MB states,
// when it states one, lowered from FormatLimits (the defaults, or a test's
// own).
void UseBudgetsOfStatedMachine();
// The cause line of a refusal past a budget while RUNNER_MEMORY_MB states a
// machine below the defaults' ("<what> is too large for the 512 MB of memory
// stated ..."); empty when none is stated.
std::string TooLargeForStatedMemory(const std::string& what);

const ResourceBudgets& Budgets();
// What a file may hold: the budgets it was written under (the defaults, or
// a test's own), which a stated machine does not lower. A reader's damage
// check takes these: a count past them no writer made. A count within them
// but past Budgets() is no damage: a game file is refused as too large for
// the memory stated and keeps its name; a save (one file the player made)
// is read whole.
const ResourceBudgets& FormatLimits();
// Bytes of glyph bitmaps all fonts keep rendered at once.
inline int64_t GlyphCacheBytes(const ResourceBudgets& budgets) { return budgets.decodedImagePixels / 4; }
// Replaces the budgets and the limits (tests); ResetBudgets restores the
// defaults.
void SetBudgetsForTesting(const ResourceBudgets& budgets);
void ResetBudgets();
// Budgets of a test for as long as it lives, the defaults again after it
// however the test ends.
class ScopedBudgetsForTesting {
 public:
  explicit ScopedBudgetsForTesting(const ResourceBudgets& budgets) { SetBudgetsForTesting(budgets); }
  ~ScopedBudgetsForTesting() { ResetBudgets(); }
  ScopedBudgetsForTesting(const ScopedBudgetsForTesting&) = delete;
  ScopedBudgetsForTesting& operator=(const ScopedBudgetsForTesting&) = delete;
};
