// The string operation command's files, folders and queries: code pages and
// CR LF, folder lists, Base64, keyword queries, and the table of attack
// paths refused by every file operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gamedata/basic_game_data.h"
#include "interpreter/commands/common_events.h"
#include "presentation/picture_list.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"
#include "tests/interpreter/interpreter_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/sound_file_writer.h"

namespace {

namespace fs = std::filesystem;
using gamefiles::CommandListBuilder;

constexpr int32_t kLiteral = 0;
constexpr int32_t kReadFile = 5 << 8, kWriteFile = 6 << 8, kListFolder = 7 << 8, kReadBase64 = 14 << 8;
const std::string kShiftJisA = "\x82\xA0";         // "あ" in code page 932
const std::string kUtf8A = "\xE3\x81\x82";         // "あ"

// The lines of a folder list.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at <= text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A half-second tone, as a game's music file.
std::vector<uint8_t> HalfSecondTone() { return soundfiles::WaveFile(soundfiles::Tone(44100, 1, 440.0, 0.5)); }

class StringFilesTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(3, MakeCommonEvent({})));
    SetExeFolder(folder_);
    g_BasicGameData.isUtf8 = 1;
    // A folder beside the game folder, which no event path may reach.
    outside_ = folder_ + "-outside";
    fs::create_directories(outside_);
    std::ofstream(outside_ + "/secret.txt") << "secret";
    fs::create_directories(folder_ + "/game");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(outside_, ec);
    SetExeFolder("");
    InterpreterTest::TearDown();
  }
  // Runs the command with a literal source; args[4] when encoding >= 0.
  void Run(int32_t op, const std::string& name, int32_t encoding = -1) {
    std::vector<int32_t> args{EventCommandCode::StringOperation, kStr0, op | kLiteral, 0};
    if (encoding >= 0) args.push_back(encoding);
    auto lines = CommandListBuilder().Add(0, args, {name}).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
  }
  static std::string Str0() { return g_Variables.GetString(kStr0); }
  static void SetStr0(const std::string& t) { g_Variables.SetString(kStr0, nullptr, t); }
  void PutText(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(folder_ + "/" + rel).parent_path());
    Put(rel, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  std::string outside_;
  std::string OutsideText() const {
    std::ifstream in(outside_ + "/secret.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string FileText(const std::string& rel) const {
    auto bytes = ReadFile(rel);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(StringFilesTest, ReadFileDecodesByCodePageAndSignature) {
  struct Case {
    const char* name;
    bool gameUtf8;
    std::string bytes;
    int32_t encoding;
    std::string expected;
  } cases[] = {
      {"utf-8 with signature", true, "\xEF\xBB\xBFhi" + kUtf8A, -1, "hi" + kUtf8A},
      {"signature wins over code page", true, "\xEF\xBB\xBF" + kUtf8A, 2, kUtf8A},
      {"automatic code page", true, "a" + kShiftJisA, -1, "a" + kUtf8A},
      {"explicit code page", true, "b" + kShiftJisA, 2, "b" + kUtf8A},
      {"code-page game", false, kShiftJisA, 0, kUtf8A},
      {"up to a zero byte", true, std::string("ab\0cd", 5), -1, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_BasicGameData.isUtf8 = c.gameUtf8 ? 1 : 0;
    PutText("Text/In.txt", c.bytes);
    SetStr0("old");
    Run(kReadFile, "text\\in.txt", c.encoding);
    EXPECT_EQ(Str0(), c.expected);
  }
  SetStr0("old");
  Run(kReadFile, "Text/missing.txt");
  EXPECT_EQ(Str0(), "<NoFile>");
}

TEST_F(StringFilesTest, WriteFileWritesCrLfInTheRightEncoding) {
  SetStr0("line1\nline2 " + kUtf8A);
  Run(kWriteFile, "Out/a.txt");
  EXPECT_EQ(FileText("Out/a.txt"), "line1\r\nline2 " + kUtf8A);
  EXPECT_EQ(Str0(), "line1\nline2 " + kUtf8A);  // stores nothing

  Run(kWriteFile, "Out/bom.txt", 1);
  EXPECT_EQ(FileText("Out/bom.txt"), "\xEF\xBB\xBFline1\r\nline2 " + kUtf8A);

  g_BasicGameData.isUtf8 = 0;
  SetStr0(kUtf8A);
  Run(kWriteFile, "Out/sjis.txt");
  EXPECT_EQ(FileText("Out/sjis.txt"), kShiftJisA);

  // Read back what was written (the final expansion drops the CR).
  g_BasicGameData.isUtf8 = 1;
  SetStr0("x");
  Run(kReadFile, "Out/a.txt");
  EXPECT_EQ(Str0(), "line1\nline2 " + kUtf8A);
}

// A write without a file name writes nothing: test play says the name is
// empty, normal play tells it as a write that failed.
TEST_F(StringFilesTest, AWriteWithoutANameIsTold) {
  SetStr0("data");
  struct Case {
    int32_t testPlay;
    const char* line1;
  } cases[] = {{1, "[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"},
               {0, "【テキスト出力】 ファイルを出力できませんでした。"}};
  const int32_t kept = g_TestPlay;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.testPlay);
    g_TestPlay = c.testPlay;
    ClearRecordedErrorReports();
    Run(kWriteFile, "");
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1, c.line1);
    EXPECT_EQ(Str0(), "data");
  }
  g_TestPlay = kept;
}

TEST_F(StringFilesTest, WriteFileRefusesDataFilesInBasicData) {
  SetStr0("data");
  Run(kWriteFile, "BasicData/x.dat");
  EXPECT_FALSE(Exists("BasicData/x.dat"));
  Run(kWriteFile, "Data/BasicData/y.project");
  EXPECT_FALSE(Exists("Data/BasicData/y.project"));
  Run(kWriteFile, "BasicData/x.txt");
  EXPECT_EQ(FileText("BasicData/x.txt"), "data");
}

// A write to a name with a drive or a climb out of the folder is refused as
// the reads refuse it: silently in normal play, with the test-play text in
// test play. Other names the path rule refuses are told in every mode.
TEST_F(StringFilesTest, WriteRefusalsAreToldAsTheReadsTellThem) {
  const std::string testPlayLine = "[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。";
  const std::string outsideLine = "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)";
  struct Case {
    const char* name;
    const std::string* normalPlay;  // the report's first line, or none
    const std::string* testPlay;
  } cases[] = {
      {"../up.txt", nullptr, &testPlayLine},
      {"Out/../up.txt", nullptr, &testPlayLine},
      {"C:\\drive.txt", nullptr, &testPlayLine},
      {"Out:drive.txt", nullptr, &testPlayLine},
      {"/rooted.txt", &outsideLine, &outsideLine},
      {"\\rooted.txt", &outsideLine, &outsideLine},
  };
  SetStr0("text");
  for (const Case& c : cases) {
    for (int32_t testPlay : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (testPlay ? " in test play" : " in normal play"));
      g_TestPlay = testPlay;
      ClearRecordedErrorReports();
      Run(kWriteFile, c.name);
      const std::string* expected = testPlay ? c.testPlay : c.normalPlay;
      ASSERT_EQ(RecordedErrorReports().size(), expected ? 1u : 0u);
      if (expected) EXPECT_EQ(RecordedErrorReports()[0].line1, *expected);
      EXPECT_EQ(Str0(), "text");
    }
  }
  g_TestPlay = 1;
  EXPECT_FALSE(Exists("up.txt"));
  EXPECT_FALSE(Exists("Out"));
  EXPECT_FALSE(fs::exists(folder_ + "-outside/../up.txt"));
}

// "<<MYGAMES>>" names lie under the game's folder in the documents folder:
// the file and its folders are made there (the base too, on the first
// write), nothing beside the game, and the same name reads it back.
TEST_F(StringFilesTest, MyGamesWritesGoUnderTheDocumentsBase) {
  ScopedEnvironment home("HOME", outside_ + "/home");
  ScopedEnvironment config("XDG_CONFIG_HOME", outside_ + "/config");
  if (g_BasicGameData.strings.empty()) g_BasicGameData.strings.resize(1);
  g_BasicGameData.strings[0] = "Quest";
  const std::string base = outside_ + "/home/Documents/My Games/Quest/";
  ASSERT_FALSE(fs::exists(base));
  SetStr0("day one\n");
  Run(kWriteFile, "<<MYGAMES>>Notes\\Day1/a.txt");
  std::ifstream in(base + "Notes/Day1/a.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "day one\r\n");
  EXPECT_FALSE(Exists("Notes"));
  EXPECT_FALSE(Exists("a.txt"));

  SetStr0("x");
  Run(kReadFile, "<<MYGAMES>>notes/DAY1/A.TXT");
  EXPECT_EQ(Str0(), "day one\n");
  Run(kReadFile, "<<GET_FILE_EXIST>><<MYGAMES>>Notes/Day1/a.txt");
  EXPECT_EQ(Str0(), "1");
  Run(kListFolder, "<<MYGAMES>>Notes/Day1");
  EXPECT_EQ(Str0(), "a.txt");
  // The documents base confines the name as the game folder does.
  SetStr0("escape");
  Run(kWriteFile, "<<MYGAMES>>../escape.txt");
  EXPECT_FALSE(fs::exists(outside_ + "/home/Documents/My Games/escape.txt"));
}

TEST_F(StringFilesTest, ListFolderListsTheResolvedFolder) {
  PutText("List/b.txt", "");
  PutText("List/A.txt", "");
  fs::create_directories(folder_ + "/List/sub");
  Run(kListFolder, "list\\");
  EXPECT_EQ(Str0(), "A.txt\nb.txt\nsub");
  Run(kListFolder, "NoSuchFolder");
  EXPECT_EQ(Str0(), "<<ERROR>>");
  Run(kListFolder, "List/b.txt");
  EXPECT_EQ(Str0(), "<<ERROR>>");
  Run(kListFolder, "");
  EXPECT_NE(Str0().find("List"), std::string::npos);
  EXPECT_NE(Str0().find("game"), std::string::npos);
}

// The names of a folder stop once what they hold passes the budget of one
// string: the list keeps the names read before, whole and in order, with
// the cut report of a string (in test play); a folder of a million long
// names was read and joined whole first.
TEST_F(StringFilesTest, ListFolderStopsAtTheBudgetOfOneString) {
  ResourceBudgets lowered;
  lowered.stringBytes = 4096;
  SetBudgetsForTesting(lowered);
  const int32_t testPlay = g_TestPlay;
  g_TestPlay = 1;
  constexpr int kNames = 100;
  for (int i = 0; i < kNames; ++i) PutText("Many/" + std::to_string(1000 + i) + std::string(96, 'n'), "");
  SetStr0("kept");
  ClearRecordedErrorReports();
  Run(kListFolder, "Many");
  const std::string list = Str0();
  g_TestPlay = testPlay;
  ResetBudgets();
  EXPECT_LE(list.size(), 4096u);
  // Each name holds its 100 bytes and its record: fewer than 4,096 / 100.
  const std::vector<std::string> names = SplitLines(list);
  EXPECT_GT(names.size(), 10u);
  EXPECT_LT(names.size(), 4096u / 100);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const std::string& name : names) EXPECT_EQ(name.size(), 100u) << name;
  ASSERT_FALSE(RecordedErrorReports().empty());
  EXPECT_EQ(RecordedErrorReports().back().line2, "文字列が長すぎます：" + std::to_string(list.size()) + " バイトに切り詰めました");
  // A folder within the budget is listed whole.
  Run(kListFolder, "Many");
  EXPECT_EQ(SplitLines(Str0()).size(), static_cast<size_t>(kNames));
}

TEST_F(StringFilesTest, ReadBase64EncodesEveryByteAndRefusesDataFiles) {
  PutText("bin/x.bin", std::string("a\0b", 3));
  Run(kReadBase64, "bin/x.bin");
  EXPECT_EQ(Str0(), "YQBi");
  Run(kReadBase64, "bin/none.bin");
  EXPECT_EQ(Str0(), "<NoFile>");
  PutText("Data/BasicData/DataBase.dat", "x");
  PutText("Data/MapData/Map000.mps", "x");
  for (const char* name : {"Data/BasicData/DATABASE.DAT", "Data/MapData/Map000.mps"}) {
    SetStr0("kept");
    Run(kReadBase64, name);
    EXPECT_EQ(Str0(), "kept") << name;
  }
}

// A text file past the budget of files read whole is refused with a report
// before it is read; the target keeps its text.
TEST_F(StringFilesTest, AFilePastTheFileBudgetIsRefusedBeforeItIsRead) {
  ResourceBudgets lowered;
  lowered.fileBytes = 16;
  SetBudgetsForTesting(lowered);
  PutText("Text/big.txt", std::string(64, 'a'));
  PutText("Text/small.txt", "small");
  for (const int32_t op : {kReadFile, kReadBase64}) {
    SCOPED_TRACE(op);
    SetStr0("kept");
    ClearRecordedErrorReports();
    Run(op, "Text/big.txt");
    EXPECT_EQ(Str0(), "kept");
    ASSERT_FALSE(RecordedErrorReports().empty());
    EXPECT_EQ(RecordedErrorReports().back().line1, "【文字列操作】ファイルが大きすぎるため読み込めません");
  }
  Run(kReadFile, "Text/small.txt");
  EXPECT_EQ(Str0(), "small");
  ResetBudgets();
  Run(kReadFile, "Text/big.txt");
  EXPECT_EQ(Str0(), std::string(64, 'a'));
}

TEST_F(StringFilesTest, KeywordQueries) {
  PutText("Q/file.txt", "");
  fs::create_directories(folder_ + "/Q/dir");
  PutText("Sound/noise.wav", "not a sound");
  Put("Sound/Tone.wav", HalfSecondTone());
  g_CommonEvents[0].name = g_CommonEvents[2].name = "Twin";
  g_CommonEvents[1].name = "Second";
  RebuildCommonEventNames();
  for (int32_t n : {3, 4}) {
    g_PictureList.pictures.emplace_back();
    g_PictureList.pictures.back().number = n;
  }
  g_PictureList.pictures[0].fileName = "Pic/a.png";
  g_PictureList.pictures[1].isText = 1;
  g_PictureList.pictures[1].fileName = "unused.png";
  g_PictureList.pictures[1].textBlock->sourceText = "Hello";
  g_PictureList.RebuildIndex();
  const std::pair<std::string, std::string> cases[] = {
      {"<<GET_FILENAME_FROM_PICTURE>>3", "Pic/a.png"},
      {"<<GET_FILENAME_FROM_PICTURE>>4", "Hello"},
      {"<<GET_FILENAME_FROM_PICTURE>>9", "<<NotFound>>"},
      {"<<GET_FILE_EXIST>>Q/file.txt", "1"},
      {"<<GET_FILE_EXIST>>Q/f*.txt", "1"},
      {"<<GET_FILE_EXIST>>Q/none.txt", "0"},
      {"<<GET_FILE_EXIST>>q\\FILE.TXT", "1"},
      {"<<GET_FILE_EXIST>>Q\\F*.TXT", "1"},
      {"<<GET_DIRECTORY_EXIST>>q\\DIR\\", "1"},
      {"<<GET_SOUNDTIME>>Sound/Tone.wav", "500"},
      {"<<GET_SOUNDTIME>>sound\\TONE.WAV", "500"},
      {"<<GET_SOUNDTIME>>Sound/none.wav", "-1"},
      {"<<GET_SOUNDTIME>>Sound/noise.wav", "-1"},
      {"<<GET_DIRECTORY_EXIST>>Q/dir/", "1"},
      {"<<GET_DIRECTORY_EXIST>>Q/file.txt", "0"},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>Second", "1"},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>Nobody", "-1"},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>Twin", "2"},  // the call by name's index: the later one
      {"<<GET_MAPEVENT_NAME_FROM_ID>>5", "<<NotFound>>"},
      {"<<GET_TILE_FILENAME>>40", "<<NotFound>>"},
      {"<<GET_STRING_WIDTH_COUNT>>ab" + kUtf8A, "4"},
      {"<<CUT_STRING_WIDTH_COUNT=4>>" + kUtf8A + kUtf8A + kUtf8A + kUtf8A, kUtf8A + kUtf8A},
      {"<<CUT_STRING_WIDTH_COUNT=4 no end", "<<CUT_STRING_WIDTH_COUNT=4 no end"},
      {"<<NO_SUCH_KEYWORD>>", "<NoFile>"},
  };
  for (const auto& [query, answer] : cases) {
    Run(kReadFile, query);
    EXPECT_EQ(Str0(), answer) << query;
  }
  g_PictureList.Clear(true);
}

// Every file operation refuses paths that leave the game folder; refused
// reads store nothing, lists answer "<<ERROR>>", existence answers "0", and
// writes create nothing.
TEST_F(StringFilesTest, AttackPathsAreRefusedByEveryFileOperation) {
  fs::create_symlink(outside_, folder_ + "/game/escape");
  fs::create_symlink(outside_ + "/secret.txt", folder_ + "/game/link.txt");
  fs::create_symlink(outside_ + "/created.txt", folder_ + "/game/dangling.txt");
  const std::string sibling = fs::path(outside_).filename().string();
  const std::string attacks[] = {
      outside_ + "/secret.txt",
      "../" + sibling + "/secret.txt",
      "game/../../" + sibling + "/secret.txt",
      "game\\..\\..\\" + sibling + "\\secret.txt",
      "C:\\outside\\secret.txt",
      "\\outside\\secret.txt",
      "game/escape/secret.txt",
      "game/link.txt",
      std::string(300, 'n') + ".txt",
      "game/dangling.txt",
      "Data/BasicData/DataBase.dat/",
  };
  for (const std::string& attack : attacks) {
    SCOPED_TRACE(attack.substr(0, 60));
    SetStr0("kept");
    Run(kReadFile, attack);
    EXPECT_EQ(Str0(), "kept");
    Run(kReadBase64, attack);
    EXPECT_EQ(Str0(), "kept");
    Run(kReadFile, "<<GET_FILE_EXIST>>" + attack);
    EXPECT_EQ(Str0(), "0");
    Run(kReadFile, "<<GET_DIRECTORY_EXIST>>" + attack);
    EXPECT_EQ(Str0(), "0");
    Run(kReadFile, "<<GET_SOUNDTIME>>" + attack);
    EXPECT_EQ(Str0(), "-1");
    SetStr0("overwritten");
    Run(kWriteFile, attack);
    EXPECT_EQ(OutsideText(), "secret");
    EXPECT_FALSE(fs::exists(outside_ + "/created.txt"));
    Run(kListFolder, attack);
    EXPECT_EQ(Str0(), "<<ERROR>>");
  }
  // A real sound outside is never measured.
  soundfiles::WriteBytes(outside_ + "/tone.wav", HalfSecondTone());
  const std::string outsideSounds[] = {"../" + sibling + "/tone.wav", "game/escape/tone.wav", outside_ + "/tone.wav"};
  for (const std::string& sound : outsideSounds) {
    Run(kReadFile, "<<GET_SOUNDTIME>>" + sound);
    EXPECT_EQ(Str0(), "-1") << sound;
  }
  for (const char* folder : {"game/escape", "..", "/", "game/escape/"}) {
    Run(kListFolder, folder);
    EXPECT_EQ(Str0(), "<<ERROR>>") << folder;
  }
}

}  // namespace
