// What the caches of a running game may hold: each crafted input claims
// more than its budget and is refused with a report (or cut at the budget)
// before it is decoded, while the same input passes under the default
// budgets. The budgets are lowered so that the inputs stay small.
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "presentation/midi_player.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_effects.h"
#include "presentation/text/icon_list.h"
#include "services/resource_budgets.h"
#include "tests/presentation/sound_test_fixture.h"
#include "tests/support/image_writer.h"

namespace {

constexpr int32_t kBgm = 0;
constexpr int32_t kSe = 2;
constexpr char kMissingGraphic[] = "■LoadGraphic error:以下のファイルが見つかりません";
constexpr char kSoundsFull[] = "音声ファイル読み込みエラー　読み込んだ音声の合計が上限を超えました";

// Spelling k of one image file: the letters of k's set bits in capitals.
std::string Spelling(int32_t k) {
  std::string name = "spellings.png";
  for (size_t i = 0, letter = 0; i < name.size(); ++i)
    if (name[i] >= 'a' && name[i] <= 'z' && ((k >> letter++) & 1) != 0) name[i] = static_cast<char>(name[i] - 32);
  return name;
}

// Bytes of the names the graphic cache keeps, counted from what it holds.
int64_t KeptGraphicNameBytes() {
  int64_t bytes = 0;
  for (const auto& [name, entry] : g_GraphicCache.names) bytes += GraphicCacheNameBytes(name);
  for (const std::string& name : g_GraphicCache.failedNames) bytes += GraphicCacheNameBytes(name);
  return bytes;
}

size_t ReportsOf(const std::string& line1) {
  size_t n = 0;
  for (const ErrorReport& r : RecordedErrorReports()) n += r.line1 == line1 ? 1 : 0;
  return n;
}

class CacheBudgetsTest : public SoundManagerTest {
 public:
  using SoundManagerTest::MakeSoundRows;
  using SoundManagerTest::Put;
  using SoundManagerTest::PutSound;

 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    Platform::ReleaseAllImages();
    ClearGraphicCache();
  }
  void TearDown() override {
    ResetBudgets();
    Platform::CloseMidiSynth();
    g_PictureList.Clear(true);
    ClearGraphicCache();
    Platform::ReleaseAllImages();
    SoundManagerTest::TearDown();
  }
  // A sound-effect row of each file, loaded by the sound manager.
  static bool LoadEffect(int32_t row) { return g_SoundManager.LoadSystemSound(kSe, row); }
  // A picture of the whole image at the top left, as the picture command shows it.
  static void ShowPicture(int32_t number, const std::string& file) {
    ShowPictureRange(number, number, file, 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false,
                     false);
  }
  // Music by file name as the sound command loads it: into the next slot,
  // where it stays cached. The slot, or -1.
  static int32_t LoadMusicFile(const std::string& name) {
    SoundRequest request;
    request.kind = kBgm;
    request.fileName = name;
    return g_SoundManager.RunSoundCommand(request);
  }
  // And as it plays it: loaded, then played from its slot.
  static void PlayMusicFile(const std::string& name) {
    const int32_t slot = LoadMusicFile(name);
    if (slot >= 0) g_SoundManager.Play(kBgm, slot, 0, 0, 0);
  }
  static bool MusicCached(const std::string& name) { return g_MusicFileCache.contains(sound_rows::SoundCacheKey(name)); }
  // 0.5 s of a stereo tone: 88,200 bytes decoded.
  static std::vector<uint8_t> HalfSecondOgg() {
    return soundfiles::OggVorbisFile(soundfiles::Tone(kRate, 2, 440, 0.5));
  }
};

struct BudgetRow {
  const char* label;
  // Lowers the one budget the row is about.
  std::function<void(ResourceBudgets&)> lower;
  // Writes the crafted input and makes what the read needs.
  std::function<void(CacheBudgetsTest&)> write;
  // Reads it; true when the reader took it.
  std::function<bool()> read;
  // The report of the refusal.
  const char* report;
};

TEST_F(CacheBudgetsTest, EachCacheRefusesWhatItsBudgetDoesNotCover) {
  const std::vector<BudgetRow> rows = {
      {"images past the decoded pixels the graphic cache may hold",
       [](ResourceBudgets& b) { b.decodedImagePixels = 1000; },
       [](CacheBudgetsTest& t) {
         ClearGraphicCache();
         for (const char* name : {"A.png", "B.png", "C.png"})
           t.Put(std::string("Data/") + name, imagefiles::CellSheet(1, 1, 20, 20, {0xFF102030u}));
       },
       [] { return LoadGraphic(1, 1, 0, "A.png") && LoadGraphic(1, 1, 0, "B.png") && LoadGraphic(1, 1, 0, "C.png"); },
       "画像読み込みエラー　読み込んだ画像の合計が上限を超えました"},
      {"a picture past the decoded pixels the graphic cache and the other pictures hold",
       [](ResourceBudgets& b) { b.decodedImagePixels = 1000; },
       [](CacheBudgetsTest& t) {
         ClearGraphicCache();
         g_PictureList.Clear(true);
         for (const char* name : {"A.png", "B.png", "C.png"})
           t.Put(std::string("Data/") + name, imagefiles::CellSheet(1, 1, 20, 20, {0xFF102030u}));
       },
       [] {
         if (!LoadGraphic(1, 1, 0, "A.png")) return false;
         ShowPicture(1, "B.png");
         ShowPicture(2, "C.png");
         return g_PictureList.Find(1)->erased == 0 && g_PictureList.Find(2)->erased == 0;
       },
       "画像読み込みエラー　読み込んだ画像の合計が上限を超えました"},
      {"a picture's filter copy past the decoded pixels the images and the other copies hold",
       [](ResourceBudgets& b) { b.decodedImagePixels = 1000; },
       [](CacheBudgetsTest& t) {
         ClearGraphicCache();
         g_PictureList.Clear(true);
         t.Put("Data/A.png", imagefiles::CellSheet(1, 1, 20, 20, {0xFF102030u}));
       },
       [] {
         // One decode of A.png for both pictures; each filter copies it.
         ShowPicture(1, "A.png");
         ShowPicture(2, "A.png");
         ApplyPictureRangeEffect(1, 2, PictureEffect::FilterInvert, 0, 0, 0, 0);
         return g_PictureList.Find(1)->extras->filterCopy != -1 && g_PictureList.Find(2)->extras->filterCopy != -1;
       },
       "画像読み込みエラー　読み込んだ画像の合計が上限を超えました"},
      {"icons past the decoded pixels the images hold (they were decoded outside the budget)",
       [](ResourceBudgets& b) { b.decodedImagePixels = 1000; },
       [](CacheBudgetsTest& t) {
         ClearGraphicCache();
         g_PictureList.Clear(true);
         g_IconList.Release();
         for (const char* name : {"icon001.png", "icon002.png", "icon003.png"})
           t.Put(std::string("Data/BasicData/") + name, imagefiles::CellSheet(1, 1, 20, 20, {0xFF102030u}));
       },
       [] {
         LoadIcons();
         const bool all = g_IconList.Handle(1) > 0 && g_IconList.Handle(2) > 0 && g_IconList.Handle(3) > 0;
         g_IconList.Release();  // their pixels back for the next rows
         return all;
       },
       "画像読み込みエラー　読み込んだ画像の合計が上限を超えました"},
      {"a window skin past the decoded pixels beside the cache's images",
       [](ResourceBudgets& b) { b.decodedImagePixels = 1000; },
       [](CacheBudgetsTest& t) {
         ClearGraphicCache();
         g_PictureList.Clear(true);
         t.Put("Data/A.png", imagefiles::CellSheet(1, 1, 24, 24, {0xFF102030u}));
         t.Put("Data/skin.png", imagefiles::CellSheet(3, 3, 8, 8, {0xFF102030u}));
       },
       [] {
         std::vector<Platform::Handle> cells;
         // The cache's image alone fits; the skin does not fit beside it.
         EXPECT_TRUE(LoadGraphic(1, 1, 0, "A.png"));
         const Platform::Handle skin = LoadDividedGraphic(3, 3, &cells, false, "skin.png");
         for (Platform::Handle cell : cells) ReleaseLoadedGraphic(cell);
         return skin != Platform::kNoHandle && cells.size() == 10;
       },
       "画像読み込みエラー　読み込んだ画像の合計が上限を超えました"},
      {"a strip of one-pixel cells whose records pass the decoded pixels",
       [](ResourceBudgets& b) { b.decodedImagePixels = 40000; },
       [](CacheBudgetsTest& t) {
         ClearGraphicCache();
         t.Put("Data/strip.png", imagefiles::SolidPng(1, 2048, 0xFF102030u));
       },
       // As an object tile's frame count equal to the strip's height makes
       // it: 2,048 pixels, and 2,048 cell records of ~128 bytes.
       [] {
         return LoadGraphic(1, 2048, 0, "strip.png") && GraphicCacheHandleCount(FindGraphicEntry("strip.png")) == 2049;
       },
       "画像読み込みエラー　読み込んだ画像の合計が上限を超えました"},
      {"an effect whose header states more decoded sound than one sound may take",
       [](ResourceBudgets& b) { b.decodedSoundBytes = 60000; },
       [](CacheBudgetsTest& t) {
         g_SoundManager.ReleaseSystemSounds(true);
         t.PutSound("long.ogg", HalfSecondOgg());
         t.MakeSoundRows({}, {}, {{"long.ogg"}});
       },
       [] { return LoadEffect(0); }, "音声ファイル読み込みエラー　音声が長すぎるため読み込めません"},
      {"a sound file larger than one decoded sound may be", [](ResourceBudgets& b) { b.decodedSoundBytes = 60000; },
       [](CacheBudgetsTest& t) {
         g_SoundManager.ReleaseSystemSounds(true);
         t.PutSound("long.wav", soundfiles::WaveFile(soundfiles::Tone(kRate, 2, 440, 0.5)));
         t.MakeSoundRows({}, {}, {{"long.wav"}});
       },
       [] { return LoadEffect(0); }, "音声ファイル読み込みエラー　音声が長すぎるため読み込めません"},
      {"a second effect past the decoded sounds held at once while the first plays",
       [](ResourceBudgets& b) { b.decodedSoundTotalBytes = 120000; },
       [](CacheBudgetsTest& t) {
         g_SoundManager.ReleaseSystemSounds(true);
         t.PutSound("one.ogg", HalfSecondOgg());
         t.PutSound("two.ogg", HalfSecondOgg());
         t.MakeSoundRows({}, {}, {{"one.ogg"}, {"two.ogg"}});
         g_SoundManager.Play(kSe, 0, 0, 0, 0);
         Frames(1);
       },
       [] { return LoadEffect(1); }, "音声ファイル読み込みエラー　読み込んだ音声の合計が上限を超えました"},
      // Each music row's MIDI file was copied into the synthesizer's list
      // counted nowhere; the second is refused and its row plays nothing.
      {"a second MIDI file of the music rows past the decoded sounds held at once",
       [](ResourceBudgets& b) { b.decodedSoundTotalBytes = 300000; },
       [](CacheBudgetsTest& t) {
         g_SoundManager.ReleaseSystemSounds(true);
         t.PutSound("one.mid", PaddedMidi(200000));
         t.PutSound("two.mid", PaddedMidi(200000));
         t.MakeSoundRows({{"one.mid"}, {"two.mid"}}, {}, {});
         unsetenv("RUNNER_SOUNDFONT");
         MidiPlayer::LoadDll();
       },
       [] {
         g_SoundManager.PreloadMidi();
         return g_SoundManager.bgmMidiFlags[0] == 1 && g_SoundManager.bgmMidiFlags[1] == 1;
       },
       "音声ファイル読み込みエラー　読み込んだ音声の合計が上限を超えました"},
  };
  for (const BudgetRow& row : rows) {
    SCOPED_TRACE(row.label);
    ResourceBudgets lowered;
    row.lower(lowered);
    SetBudgetsForTesting(lowered);
    row.write(*this);
    ClearRecordedErrorReports();
    EXPECT_FALSE(row.read());
    ASSERT_FALSE(RecordedErrorReports().empty());
    EXPECT_EQ(RecordedErrorReports().back().line1, row.report);
    // The same input under the default budgets is taken.
    ResetBudgets();
    row.write(*this);
    EXPECT_TRUE(row.read());
  }
}

// The decoded sounds past the total are refused only after the sounds that
// nothing plays or waits for have been released.
TEST_F(CacheBudgetsTest, SoundsNothingUsesAreReleasedBeforeTheTotalRefusesANewOne) {
  ResourceBudgets lowered;
  lowered.decodedSoundTotalBytes = 120000;
  SetBudgetsForTesting(lowered);
  PutSound("one.ogg", HalfSecondOgg());
  PutSound("two.ogg", HalfSecondOgg());
  MakeSoundRows({}, {}, {{"one.ogg"}, {"two.ogg"}});
  ASSERT_TRUE(LoadEffect(0));
  EXPECT_TRUE(LoadEffect(1)) << "the idle first sound made room";
  EXPECT_EQ(g_SoundManager.rowHandles[kSe].count(0), 0u);
  EXPECT_TRUE(RecordedErrorReports().empty());
  g_SoundManager.Play(kSe, 1, 0, 0, 0);
  EXPECT_GT(Rms(Frames(3)), 1000.0);
}

// A sound whose length only decoding tells (a FLAC stating none) is decoded
// up to the budget of one sound and no further.
TEST_F(CacheBudgetsTest, ASoundOfUnknownLengthStopsAtTheBudget) {
  ResourceBudgets lowered;
  lowered.decodedSoundBytes = 44100 * 4 / 4;  // a quarter second of stereo
  SetBudgetsForTesting(lowered);
  // Silence: the files stay far smaller than what they decode to.
  std::vector<uint8_t> flac = soundfiles::FlacFile(soundfiles::Tone(kRate, 2, 440, 0.2, 0.0));
  soundfiles::SetFlacTotalFrames(flac, 0);
  std::vector<uint8_t> longer = soundfiles::FlacFile(soundfiles::Tone(kRate, 2, 440, 2.0, 0.0));
  soundfiles::SetFlacTotalFrames(longer, 0);
  ASSERT_LT(longer.size(), static_cast<size_t>(lowered.decodedSoundBytes)) << "the file itself is within the budget";
  PutSound("short.flac", flac);
  PutSound("long.flac", longer);
  MakeSoundRows({}, {}, {{"short.flac"}, {"long.flac"}});
  ASSERT_TRUE(LoadEffect(0));
  ASSERT_TRUE(LoadEffect(1));
  EXPECT_EQ(Platform::GetSoundLengthMs(g_SoundManager.rowHandles[kSe][0]), 200);
  EXPECT_EQ(Platform::GetSoundLengthMs(g_SoundManager.rowHandles[kSe][1]), 250) << "cut at the budget";
}

// The names the graphic cache keeps (spellings of cached files and names
// that failed) stay within their byte budget however many a game asks for:
// past it they are forgotten and looked up again. Each row lowers the
// budget to a few of its names.
struct GraphicNameRow {
  const char* attack;
  int32_t names;  // the budget, in names of the row's first name
  std::string first;
  std::function<void()> ask;
  std::function<void()> check;
};

TEST_F(CacheBudgetsTest, GraphicCacheNamesAreForgottenPastTheirBudget) {
  Put("Data/spellings.png", imagefiles::CellSheet(1, 1, 4, 4, {0xFF102030u}));
  const std::string longMissing = "missing.png";
  const GraphicNameRow rows[] = {
      {"a new missing name every frame", 10, std::string(1000, 'x') + "0.png",
       [] {
         for (int32_t k = 0; k < 50; ++k) {
           const std::string name = std::string(1000, 'x') + std::to_string(k) + ".png";
           EXPECT_FALSE(LoadGraphic(1, 1, 0, name));
           // Remembered while it is kept: asked again, it is not reported again.
           EXPECT_FALSE(LoadGraphic(1, 1, 0, name));
           ASSERT_LE(KeptGraphicNameBytes(), Budgets().graphicCacheNameBytes) << k;
         }
       },
       [] {
         EXPECT_EQ(ReportsOf(kMissingGraphic), 50u);
         EXPECT_GE(g_GraphicCache.failedNames.size(), 1u);
       }},
      {"a new spelling of one file every frame", 10, Spelling(0),
       [] {
         for (int32_t k = 0; k < 50; ++k) {
           ASSERT_TRUE(LoadGraphic(1, 1, 0, Spelling(k))) << k;
           ASSERT_EQ(FindGraphicEntry(Spelling(k)), 0) << k;
           ASSERT_LE(KeptGraphicNameBytes(), Budgets().graphicCacheNameBytes) << k;
         }
       },
       [] {
         // One decode: every spelling found the one entry.
         EXPECT_EQ(g_GraphicCache.handles.size(), 1u);
         EXPECT_EQ(RecordedErrorReports().size(), 0u);
         // A name forgotten finds its entry again.
         EXPECT_TRUE(LoadGraphic(1, 1, 0, Spelling(0)));
         EXPECT_EQ(FindGraphicEntry(Spelling(0)), 0);
       }},
      {"names longer than the whole budget", 0, "",
       [&] {
         for (int k = 0; k < 3; ++k) EXPECT_FALSE(LoadGraphic(1, 1, 0, longMissing));
         EXPECT_TRUE(LoadGraphic(1, 1, 0, Spelling(0)));
         EXPECT_EQ(FindGraphicEntry(Spelling(0)), 0) << "a name never kept still finds its image";
       },
       [] {
         EXPECT_EQ(KeptGraphicNameBytes(), 0);
         // Never kept: each ask looks again and reports again.
         EXPECT_EQ(ReportsOf(kMissingGraphic), 3u);
       }},
      {"a graphics reload after the names of an entry were forgotten", 4, Spelling(0),
       [this] {
         Put("Data/other.png", imagefiles::CellSheet(1, 1, 6, 6, {0xFF405060u}));
         ASSERT_TRUE(LoadGraphic(1, 1, 0, "other.png"));
         for (int32_t k = 0; k < 20; ++k) ASSERT_TRUE(LoadGraphic(1, 1, 0, Spelling(k)));
         ASSERT_FALSE(g_GraphicCache.names.contains("other.png")) << "forgotten";
         // The file changed meanwhile: the rebuilt entry shows it.
         Put("Data/other.png", imagefiles::CellSheet(1, 1, 8, 8, {0xFF405060u}));
         EXPECT_TRUE(ReLoadGraphic(1));
       },
       [] {
         int w = 0, h = 0;
         ASSERT_EQ(g_GraphicCache.handles.size(), 2u);
         Platform::GetImageSize(GraphicCacheHandle(0, 0), &w, &h);
         EXPECT_EQ(w, 8) << "the entry whose names were forgotten was rebuilt";
         EXPECT_EQ(RecordedErrorReports().size(), 0u);
       }},
  };
  for (const GraphicNameRow& row : rows) {
    SCOPED_TRACE(row.attack);
    ClearGraphicCache();
    ClearRecordedErrorReports();
    ResourceBudgets lowered;
    lowered.graphicCacheNameBytes = row.names * GraphicCacheNameBytes(row.first);
    ScopedBudgetsForTesting scoped(lowered);
    row.ask();
    row.check();
  }
}

// The files of music played by name count in the sounds' total with the
// decoded effects; past it the cached sounds nothing plays are released,
// oldest first, and what still does not fit is refused with the total's
// report. Playing music is never cut. Each row lowers the total to a number
// of its music files.
struct MusicTotalRow {
  const char* attack;
  double files;  // the total, in music files
  std::function<void(CacheBudgetsTest&)> play;
};

TEST_F(CacheBudgetsTest, MusicFilesCountInTheSoundTotalAndIdleOnesMakeRoom) {
  const std::vector<uint8_t> music = ToneWave(440, 0.5);
  const auto fileSize = static_cast<int64_t>(music.size());
  const auto name = [](int32_t k) { return "m" + std::to_string(k) + ".wav"; };
  for (int32_t k = 0; k < 12; ++k) PutSound(name(k), music);
  const MusicTotalRow rows[] = {
      {"a new music file loaded after another while one plays", 3.5,
       [&](CacheBudgetsTest& t) {
         PlayMusicFile(name(0));
         for (int32_t k = 1; k < 12; ++k) {
           ASSERT_GE(LoadMusicFile(name(k)), 0) << k;
           ASSERT_GT(t.Rms(t.Frames(2)), 1000.0) << "the music playing goes on " << k;
           ASSERT_LE(Platform::HeldSoundBytes(), Budgets().decodedSoundTotalBytes) << k;
           ASSERT_LE(g_MusicFileCache.size(), 3u) << k;
           ASSERT_TRUE(MusicCached(name(k))) << k;
           ASSERT_TRUE(MusicCached(name(0))) << k;
           if (k == 3) {
             // The oldest that nothing plays went first.
             EXPECT_FALSE(MusicCached(name(1)));
             EXPECT_TRUE(MusicCached(name(2)));
           }
         }
         EXPECT_EQ(RecordedErrorReports().size(), 0u);
       }},
      {"a second music file while the first plays and nothing else is held", 1.5,
       [&](CacheBudgetsTest& t) {
         PlayMusicFile(name(0));
         ASSERT_GT(t.Rms(t.Frames(2)), 1000.0);
         LoadMusicFile(name(1));
         EXPECT_EQ(ReportsOf(kSoundsFull), 1u);
         EXPECT_FALSE(MusicCached(name(1)));
         EXPECT_TRUE(MusicCached(name(0)));
         EXPECT_GT(t.Rms(t.Frames(2)), 1000.0) << "the music playing goes on";
       }},
  };
  for (const MusicTotalRow& row : rows) {
    SCOPED_TRACE(row.attack);
    g_SoundManager.Reset();
    MakeSoundRows({}, {}, {});
    ClearRecordedErrorReports();
    ResourceBudgets lowered;
    lowered.decodedSoundTotalBytes = static_cast<int64_t>(row.files * static_cast<double>(fileSize));
    ScopedBudgetsForTesting scoped(lowered);
    row.play(*this);
  }
}

// An ordinary game's music under the default budgets: 50 files of about
// 3 MB each play, none refused.
TEST_F(CacheBudgetsTest, FiftyMusicFilesOfThreeMegabytesPlay) {
  const std::vector<uint8_t> music = ToneWave(440, 17.1);
  ASSERT_GE(music.size(), 3000000u);
  MakeSoundRows({}, {}, {});
  for (int32_t k = 0; k < 50; ++k) {
    const std::string name = "song" + std::to_string(k) + ".wav";
    PutSound(name, music);
    PlayMusicFile(name);
    ASSERT_GT(Rms(Frames(2)), 1000.0) << k;
  }
  EXPECT_EQ(RecordedErrorReports().size(), 0u);
}

}  // namespace
