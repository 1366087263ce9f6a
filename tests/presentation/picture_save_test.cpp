// The picture save part: pictures shown in the running game written and
// read back with their images, parts made by the test-side writer in older
// formats, what a load drops, the draw order after a load, counts checked
// against the bytes left, and saves the format cannot hold.
#include <gtest/gtest.h>

#include "gamedata/saves/save_buffer.h"
#include "presentation/pictures/picture_save.h"
#include "services/resource_budgets.h"
#include "tests/presentation/pictures_fixture.h"
#include "tests/support/save_writer.h"

using namespace picturetest;

namespace {

class PictureSaveTest : public PictureTest {
 protected:
  static SaveBuffer BufferOf(const std::vector<uint8_t>& bytes, int16_t version) {
    SaveBuffer in;
    in.Reset(bytes);
    in.version = version;
    in.textIsUtf8 = 1;
    return in;
  }
};

TEST_F(PictureSaveTest, ShownPicturesComeBackWithTheirImagesAndWriteTheSameBytes) {
  PutSheet("sheet.png", 2, 1, 8, 8, {kRed, kGreen});
  ShowArgs moved;
  moved.divisionsX = 2;
  moved.x = 30;
  moved.y = 40;
  moved.pattern = 2;
  Show(5, "sheet.png", moved);
  Show(7, "<SQUARE>", {}, true);
  Game_Picture* p = Picture(5);
  ASSERT_NE(p, nullptr);
  p->Move(100, 60, 1, 128, 0, 20, 150, 150, 0, kPictureNeutralTint, 0, false);
  const std::vector<uint8_t> bytes = Written(g_PictureList);

  ResetPictures();
  SaveBuffer in = BufferOf(bytes, 143);
  ASSERT_TRUE(ReadPictureListSaveData(g_PictureList, in, true));
  EXPECT_EQ(in.position, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 7}));
  p = Picture(5);
  EXPECT_NE(p->graphicHandle, 0);
  EXPECT_EQ(p->notShown, 0);
  EXPECT_EQ(p->x, 100);
  EXPECT_EQ(p->remainingFrames, 20);
  EXPECT_EQ(p->previousCellWidth, 8);
  EXPECT_EQ(Picture(7)->notShown, 0);
  EXPECT_EQ(Written(g_PictureList), bytes);
}

TEST_F(PictureSaveTest, PicturesThatCannotComeBackAreDropped) {
  std::vector<savefiles::PictureRecord> records(4);
  records[0].number = 1;
  records[0].name = "<SCREENSHOT>";
  records[0].cut[1] = 2;  // screenshot kind
  records[1].number = 2;
  records[1].name = "kept.png";
  records[2].number = 3;
  records[2].name = "gone.png";
  records[2].erased = 1;
  records[3].number = 4;  // no name
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WritePicturePart(w, records, 143);
  SaveBuffer in = BufferOf(w.bytes, 143);
  Game_PictureList list;
  ASSERT_TRUE(ReadPictureListSaveData(list, in, false));
  ASSERT_EQ(list.pictures.size(), 1u);
  EXPECT_EQ(list.pictures[0].fileName, "kept.png");
}

TEST_F(PictureSaveTest, AFormat104RecordLeavesTheLaterFieldsAtTheirStartValues) {
  savefiles::PictureRecord r;
  r.number = 9;
  r.name = "a.png";
  r.x = 12;
  r.opacity = 77;
  r.zoomX = 200;
  r.tint = {1, 2, 3, 4, 5, 6};
  r.effects[0] = 0x102030;
  r.blink = {1, 2, 3, 4};
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WritePicturePart(w, {r}, 104);
  SaveBuffer in = BufferOf(w.bytes, 104);
  Game_PictureList list;
  ASSERT_TRUE(ReadPictureListSaveData(list, in, false));
  EXPECT_EQ(in.position, static_cast<int32_t>(w.bytes.size()));
  ASSERT_EQ(list.pictures.size(), 1u);
  const Game_Picture& p = list.pictures[0];
  const Game_Picture fresh;
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.opacity, 77);
  EXPECT_EQ(p.zoomX, 200);
  EXPECT_EQ(p.tintFromB, 6);
  EXPECT_EQ(p.extras->toneTarget, fresh.extras->toneTarget);
  EXPECT_EQ(p.extras->blinkPeriod, fresh.extras->blinkPeriod);
  EXPECT_EQ(p.drawOrderKey, fresh.drawOrderKey);
}

// Each field a later format added is read from the first version that holds
// it, and a record one version older leaves it at its start value; either
// way the whole part is read.
TEST_F(PictureSaveTest, EachLaterFieldIsReadFromTheFirstVersionHoldingIt) {
  using Record = savefiles::PictureRecord;
  struct Case {
    int16_t version;
    int32_t value;
    void (*set)(Record&, int32_t);
    double (*get)(const Game_Picture&);
  };
  const Case cases[] = {
      {105, 0x102030, [](Record& r, int32_t v) { r.effects[0] = v; }, [](const Game_Picture& p) { return double(p.extras->toneTarget); }},
      {107, 1, [](Record& r, int32_t v) { r.followsMap = uint8_t(v); }, [](const Game_Picture& p) { return double(p.followsMap); }},
      {114, 77, [](Record& r, int32_t v) { r.cornerX[2] = v; }, [](const Game_Picture& p) { return p.extras->cornerX[2]; }},
      {115, 33, [](Record& r, int32_t v) { r.blink[1] = v; }, [](const Game_Picture& p) { return double(p.extras->blinkPeriod); }},
      {116, 44, [](Record& r, int32_t v) { r.wave[3] = v; }, [](const Game_Picture& p) { return double(p.extras->wavePeriod); }},
      {117, 5, [](Record& r, int32_t v) { r.patternAnim[3] = v; }, [](const Game_Picture& p) { return double(p.extras->patternAnimInterval); }},
      {118, 6, [](Record& r, int32_t v) { r.shape[1] = v; }, [](const Game_Picture& p) { return double(p.shapeParameter); }},
      {129, 45, [](Record& r, int32_t v) { r.extra[12] = v; }, [](const Game_Picture& p) { return double(p.extras->extraAngle); }},
      {135, 150, [](Record& r, int32_t v) { r.movie[4] = v; }, [](const Game_Picture& p) { return double(p.extras->movieSpeed); }},
      {137, 9, [](Record& r, int32_t v) { r.cut[3] = v; }, [](const Game_Picture& p) { return double(p.extras->cutX); }},
      {143, 21, [](Record& r, int32_t v) { r.drawOrderKey = v; }, [](const Game_Picture& p) { return double(p.drawOrderKey); }},
  };
  for (const Case& c : cases) {
    // The record with the field set, then another read after it.
    std::vector<Record> records(2);
    records[0].number = 4;
    records[1].number = 5;
    records[0].name = records[1].name = "a.png";
    c.set(records[0], c.value);
    const double start = c.get(Game_Picture());
    ASSERT_NE(c.value, start) << c.version;
    for (const int16_t version : {c.version, static_cast<int16_t>(c.version - 1)}) {
      SCOPED_TRACE(version);
      gamefiles::ByteWriter w;
      w.utf8 = true;
      savefiles::WritePicturePart(w, records, version);
      SaveBuffer in = BufferOf(w.bytes, version);
      Game_PictureList list;
      ASSERT_TRUE(ReadPictureListSaveData(list, in, false));
      EXPECT_EQ(in.position, static_cast<int32_t>(w.bytes.size()));
      ASSERT_EQ(list.pictures.size(), 2u);
      EXPECT_EQ(c.get(list.pictures[0]), version == c.version ? c.value : start);
      EXPECT_EQ(list.pictures[1].number, 5);
      EXPECT_EQ(list.pictures[1].fileName, "a.png");
    }
  }
}

// Mended: the draw order of loaded pictures waited for the next picture
// update, so the first frame after a load drew them by number.
TEST_F(PictureSaveTest, TheDrawOrderIsRebuiltByTheLoadItself) {
  std::vector<savefiles::PictureRecord> records(3);
  for (int32_t i = 0; i < 3; ++i) {
    records[static_cast<size_t>(i)].number = i + 1;
    records[static_cast<size_t>(i)].name = "p.png";
  }
  records[0].drawOrderKey = 30;
  records[1].drawOrderKey = 10;
  records[2].drawOrderKey = 20;
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WritePicturePart(w, records, 143);

  // Into a snapshot: the running game's order is left alone.
  SaveBuffer snapshotIn = BufferOf(w.bytes, 143);
  Game_PictureList snapshot;
  ASSERT_TRUE(ReadPictureListSaveData(snapshot, snapshotIn, false));
  EXPECT_EQ(g_PictureDrawOrderInUse, 0);
  EXPECT_EQ(g_PictureOrderDirty, 0);

  SaveBuffer in = BufferOf(w.bytes, 143);
  ASSERT_TRUE(ReadPictureListSaveData(g_PictureList, in, true));
  EXPECT_EQ(g_PictureDrawOrderInUse, 1);
  EXPECT_EQ(g_PictureOrderDirty, 0);
  EXPECT_EQ(g_PictureDrawOrder, (std::vector<int32_t>{2, 3, 1}));
}

// A load makes the saved filters' copies within the decoded-pixel budget: a
// record the load drops (erased) loads no image and no copy, and a copy
// past the budget is refused once however many filters the picture has, the
// picture showing its image unfiltered.
TEST_F(PictureSaveTest, ALoadMakesFilterCopiesWithinTheBudget) {
  constexpr int64_t kImagePixels = 20 * 20;
  constexpr uint32_t kCyan = 0xFF00FFFFu;
  const std::vector<int32_t> invert = {3, 0, 0, 0, 0}, hue = {0, 90, 0, 0, 0};
  PutSheet("kept.png", 1, 1, 20, 20, {kRed});
  PutSheet("gone.png", 1, 1, 20, 20, {kGreen});
  std::vector<savefiles::PictureRecord> records(3);
  records[0].number = 1;
  records[0].name = "gone.png";
  records[0].erased = 1;
  records[0].filters = {invert};
  records[1].number = 2;
  records[1].name = "kept.png";
  records[1].filters = {invert};
  records[2].number = 3;
  records[2].name = "kept.png";
  records[2].x = 40;
  records[2].filters = {invert, hue, invert};
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WritePicturePart(w, records, 143);
  // Room for one image and one copy.
  ResourceBudgets lowered;
  lowered.decodedImagePixels = 2 * kImagePixels;
  SetBudgetsForTesting(lowered);
  const int64_t before = Platform::CountImagePixels();
  SaveBuffer in = BufferOf(w.bytes, 143);
  const bool read = ReadPictureListSaveData(g_PictureList, in, true);
  ResetBudgets();
  ASSERT_TRUE(read);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{2, 3}));
  EXPECT_NE(Picture(2)->extras->filterCopy, -1);
  EXPECT_EQ(Picture(3)->extras->filterCopy, -1);
  EXPECT_TRUE(Picture(3)->extras->filters.empty());
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_EQ(LastReport().line1, "画像読み込みエラー　読み込んだ画像の合計が上限を超えました");
  EXPECT_EQ(g_PictureImageCache.decodedPixels, 2 * kImagePixels);
  EXPECT_EQ(Platform::CountImagePixels() - before, 2 * kImagePixels);
  DrawBands();
  EXPECT_EQ(Pixel(5, 5), kCyan);
  EXPECT_EQ(Pixel(45, 5), kRed);
}

// Every count is checked against the bytes left before anything is sized
// by it: the picture count, a filter count and a filter's value count.
TEST_F(PictureSaveTest, CountsPastTheBytesLeftFailBeforeAnyAllocation) {
  savefiles::PictureRecord r;
  r.name = "a.png";
  r.filters = {{1, 2}};
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WritePicturePart(w, {r}, 143);
  // Offsets: the picture count at 0; in the record the filter count follows
  // 12 + 6 name bytes, 18 numbers, 18 effects, 3 bytes, 8 corners, 4 blink,
  // 5 wave, 6 animation, 6 creator, 3 shape, 21 extra and 5 movie numbers.
  const size_t filterCount = 2 + 12 + 6 + 4 * 18 + 4 * 18 + 3 + 4 * (8 + 4 + 5 + 6 + 6 + 3 + 21 + 5);
  struct Case {
    size_t at;
    int32_t value;
    bool sixteenBits;
  };
  for (const Case& k : {Case{0, 32767, true}, Case{filterCount, 0x7FFFFFFF, false}, Case{filterCount, -1, false},
                        Case{filterCount + 4, 100000, false}, Case{filterCount + 4, -2, false}}) {
    SCOPED_TRACE(testing::Message() << k.at << " " << k.value);
    std::vector<uint8_t> bytes = w.bytes;
    if (k.sixteenBits) {
      bytes[k.at] = static_cast<uint8_t>(k.value);
      bytes[k.at + 1] = static_cast<uint8_t>(k.value >> 8);
    } else {
      gamefiles::ByteWriter patched;
      patched.bytes = bytes;
      patched.PatchI32(k.at, k.value);
      bytes = patched.bytes;
    }
    SaveBuffer in = BufferOf(bytes, 143);
    Game_PictureList list;
    EXPECT_FALSE(ReadPictureListSaveData(list, in, false));
    EXPECT_TRUE(in.overrun());
  }
  SaveBuffer good = BufferOf(w.bytes, 143);
  Game_PictureList list;
  ASSERT_TRUE(ReadPictureListSaveData(list, good, false));
  EXPECT_EQ(list.pictures[0].extras->filters, (std::vector<std::vector<int32_t>>{{1, 2}}));
}

// A record of the formats that end with the creator's fields, cut inside
// them, fails the part.
TEST_F(PictureSaveTest, ARecordCutInsideItsLastFieldsFailsThePart) {
  savefiles::PictureRecord r;
  r.number = 3;
  r.name = "a.png";
  for (const int16_t version : {115, 116, 117}) {
    SCOPED_TRACE(version);
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WritePicturePart(w, {r}, version);
    SaveBuffer whole = BufferOf(w.bytes, version);
    Game_PictureList list;
    ASSERT_TRUE(ReadPictureListSaveData(list, whole, false));
    ASSERT_EQ(whole.position, static_cast<int32_t>(w.bytes.size())) << "the creator's fields end the record";
    std::vector<uint8_t> cut = w.bytes;
    cut.resize(cut.size() - 4);
    SaveBuffer in = BufferOf(cut, version);
    EXPECT_FALSE(ReadPictureListSaveData(list, in, false));
  }
}

// Mended: a name of 32,767 bytes or more and more than 32,767 pictures were
// written with wrapped 16-bit counts and reported as a good save.
TEST_F(PictureSaveTest, CountsTheFormatCannotHoldRefuseTheSave) {
  struct Case {
    size_t pictures, nameBytes;
    bool refused;
  };
  for (const Case& k : {Case{1, 32766, false}, Case{1, 32767, true}, Case{32767, 1, false}, Case{32768, 1, true}}) {
    SCOPED_TRACE(testing::Message() << k.pictures << " pictures, name of " << k.nameBytes);
    Game_PictureList list;
    list.pictures.resize(k.pictures);
    for (size_t i = 0; i < k.pictures; ++i) list.pictures[i].number = static_cast<int32_t>(i + 1);
    list.pictures[0].fileName.assign(k.nameBytes, 'n');
    SaveBuffer out;
    out.StartPass(true);
    WritePictureListSaveData(list, out);
    EXPECT_EQ(!out.refusal().empty(), k.refused);
  }
}

}  // namespace
