// The start-up sequence: from the command line to the first title start.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "catalogue/ui_language.h"
#include "gamedata/archive/archive_reader.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/format_settings.h"
#include "interpreter/event_context.h"
#include "mapworld/map_scene.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "presentation/graphic_cache.h"
#include "presentation/midi_player.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/file_causes.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "services/resource_budgets.h"
#include "services/path_utils.h"
#include "services/text/text_encoding.h"
#include "services/text/text_utils.h"
#include "shell/boot_screen.h"
#include "shell/data_location.h"
#include "shell/debug/debug_window.h"
#include "shell/game_main.h"
#include "shell/shell_internal.h"
#include "shell/start_window_scale.h"

namespace {

constexpr size_t kMaxTokens = 50;
constexpr size_t kMaxTokenLength = 255;
constexpr size_t kExaminedTokens = 40;

bool g_gameDataLocated = false;
bool g_gameFolderFound = false;

// What the settings file set goes to standard error and the test-play log;
// what it refused, with the reason, to standard error and the error log.
void TellFormatSettings() {
  const FormatSettingsReport& report = LastFormatSettingsReport();
  for (const std::string& line : report.taken) {
    std::fprintf(stderr, "runner: %s\n", PrintableReportLine(line).c_str());
    Platform::AppendLog(line + "\n");
  }
  for (const std::string& line : report.refused) {
    SayCauseLine(line);
    Platform::AppendLog(line + "\n");
  }
}

// Why no Game.dat was found, for the line under the loader's box: a
// Game.dat the path rule refuses is reported by its loader as not found, so
// where it lies behind a refused link that is said; else the data folder
// holds none. Only the link case asks the archives, whose opens a packed
// game counts on.
std::string MissingGameDatCause(const std::string& path) {
  // An archive standing for the data folder that cannot be read (damaged,
  // or read under a key that is not its own) is named with why: the author
  // otherwise looked for Game.dat in the wrong folder.
  // Worded in the game's language, as the box above it is.
  if (const std::string archive = ArchiveCauseOfMissingFile(path); !archive.empty())
    return CannotBeReadLine(path, archive);
  if (Platform::ResolveReadPath(path).empty()) {
    const Platform::ReadRefusal why = Platform::ReadRefusalReason(path);
    const bool link = why.kind == Platform::ReadRefusalKind::LinkToNothing ||
                      why.kind == Platform::ReadRefusalKind::LinkOutOfGameFolder;
    if (link && Platform::QueryFileSize(path) < 0) return CannotBeReadLine(path, WordReadRefusal(why));
  }
  const std::string dataFolder = g_ExeFolder + g_DataFolder;
  return FormatCatalogText(TranslateText("%sBasicData/ にも %s にも Game.dat がありません：データフォルダーは BasicData/ "
                                         "を含むフォルダーです(Data/、または -f で指定したフォルダー。ゲームフォルダーからの相対パス)"),
                           dataFolder.c_str(), g_ExeFolder.c_str());
}

// The box shown when the game wants MIDI and the synthesizer's sound font is
// missing.
std::string MidiMissingText() {
  return TranslateText(
      "MIDI再生に必要なGM音色ファイル(サウンドフォント)が見つかりませんでした。\r\nMIDI再生なしで起動します。");
}

void LogTestPlay(const char* key) {
  if (g_TestPlay) Platform::AppendLog(TranslateText(key));
}

// A box of the start; a cause line, when given, is shown under its text
// and said on standard error and in the error log (ShowErrorMessageBox).
void ShowBox(const char* textKey, const char* captionKey, const std::string& cause = "") {
  if (cause.empty()) {
    Platform::ShowMessageBox(TranslateTextW(textKey), TranslateTextW(captionKey));
    return;
  }
  ShowErrorMessageBox(TranslateTextW(textKey), TranslateTextW(captionKey), Platform::MessageBoxButtons::Ok, cause);
}

// Bytes of a loose file (the platform reads a font file as one), -1 when it
// cannot be opened.
int64_t LooseFileBytes(const std::string& path) {
  Platform::RawFile* file = Platform::OpenRawFile(path);
  if (!file) return -1;
  const int64_t bytes = Platform::RawFileSize(file);
  Platform::CloseRawFile(file);
  return bytes;
}

// Registers the private font files of one folder; listPrefix is put before
// each name in g_PrivateFontFiles (relative to the executable's folder).
// The platform keeps each file whole for the run (up to 256 MB each, and a
// game folder may hold any number): heldBytes counts them against
// privateFontBytes before each is added, and a file past it is skipped with
// a line saying so; its text is drawn in the face that stands in for it.
void AddPrivateFonts(const std::string& folder, const std::string& listPrefix, int64_t* heldBytes) {
  static const char* const kPatterns[] = {"*.ttf", "*.ttc", "*.otf", "*.fnt"};
  const int64_t budget = Budgets().privateFontBytes;
  for (const char* pattern : kPatterns) {
    Platform::FileFindRecord record;
    Platform::Handle search = Platform::BeginFileSearch(folder + pattern, &record);
    if (search == Platform::kNoHandle) continue;
    do {
      if (record.isFolder) continue;
      // A folder of many large fonts is read for seconds.
      if (Platform::CloseRequestedDuringFrame()) {
        Platform::EndFileSearch(search);
        ShutdownGame();
      }
      const std::string path = folder + record.name;
      // A file added already (the data folder is the game folder) counts once.
      const bool added = !Platform::FontFileFamilyName(path).empty();
      const int64_t bytes = added ? 0 : std::max<int64_t>(LooseFileBytes(path), 0);
      if (bytes > budget - *heldBytes) {
        SayCauseLine(FormatCatalogText(TranslateText("%s はフォントとして追加しません：その %I64d バイトと、先に追加したフォントの "
                                                     "%I64d バイトで、予算の %I64d バイトを超えます"),
                                       path.c_str(), bytes, *heldBytes, budget));
        continue;
      }
      if (Platform::AddFontFile(path)) {
        *heldBytes += bytes;
        g_PrivateFontFiles.push_back(Utf8ToWide(listPrefix + record.name));
      }
    } while (Platform::NextFileSearch(search, &record));
    Platform::EndFileSearch(search);
  }
}

}  // namespace

void EndStartIfAsked() {
  if (Platform::CloseRequestedDuringFrame()) ShutdownGame();
}

bool GameDataLocated() { return g_gameDataLocated; }
bool GameFolderFound() { return g_gameFolderFound; }
void ResetStartUpState() {
  g_gameDataLocated = false;
  g_gameFolderFound = false;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  // The arguments arrive split by the shell: joining and splitting them again
  // would cut a folder name with a space in two.
  CommandLine line;
  for (const std::string& argument : arguments) {
    if (line.tokens.size() >= kMaxTokens) break;
    // Cut at a whole character: a token names the data folder the start's
    // boxes and lines report.
    line.tokens.push_back(Utf8Prefix(argument, kMaxTokenLength));
  }
  for (size_t t = 0; t < line.tokens.size() && t < kExaminedTokens; ++t) {
    const std::string& token = line.tokens[t];
    if (token.empty()) break;
    if (token == "Test_Of_Main") {
      line.testPlay = true;
    } else if (token == "-f") {
      if (t + 1 < line.tokens.size()) line.dataFolder = line.tokens[t + 1] + "/";
      ++t;  // the folder token is not examined itself
    } else if (token == "Use_Debug_Window") {
      line.useDebugWindow = true;
    }
  }
  return line;
}

int GameMain(const std::vector<std::string>& arguments) {
  // 1-3: version and command line.
  g_TestPlay = 0;
  g_ExeVersion = kRunnerVersion;
  // The start's cause lines and error boxes come before the log of the last
  // run is cleared: they are held until then (or until an early end).
  HoldErrorLogLines();
  CommandLine commandLine = ParseCommandLine(arguments);
  g_TestPlay = commandLine.testPlay ? 1 : 0;
  g_DataFolder = commandLine.dataFolder;
  // 4-8: platform log and text, language, desktop depth, input and window.
  Platform::EnableLog(g_TestPlay != 0, Budgets().errorLogBytes);
  Platform::SetNarrowCharCode(65001);
  g_UiLanguage = static_cast<int32_t>(UiLanguage::English);
  if (Platform::SystemLanguageName() == "Japanese") g_UiLanguage = static_cast<int32_t>(UiLanguage::Japanese);
  g_BasicGameData.SetDefaults(g_ExeVersion);
  const int desktopDepth = Platform::GetDesktopColorDepth();
  LogTestPlay("Main 初期化開始\n");
  Platform::UseDirectInput(true);
  Platform::SetWindowIconResource(100);
  Platform::SetHardwareRendering(true);
  // 9-10: folders.
  g_ExeFolder = GetExeFolder();
  // The format settings beside Game.ini name the archive key strings and the
  // key-container layout, so they are read before the data location (which
  // probes archives and containers) is decided.
  LoadFormatSettings(g_ExeFolder);
  TellFormatSettings();
  EndStartIfAsked();
  if (!PlaceDataFolderInGameFolder(g_ExeFolder)) return -1;
  g_GameDataPath = g_ExeFolder + g_DataFolder;
  if (g_TestPlay && !Platform::ResolveExistingPath(g_ExeFolder + "Game_PosErrorStop.txt").empty())
    g_TestPlayOptions |= 1;
  // 11-14: archive lookup, staged download, data location, archive access.
  SetArchiveLookup(1);
  ApplyDownloadedData();
  ArchiveKeyBuffer key{};
  if (!LocateGameData(g_ExeFolder, &key, nullptr)) {
    RequestFatalShutdown(1);
    return -1;
  }
  g_gameDataLocated = true;
  g_gameFolderFound = true;
  ConfigureArchiveAccess(&key);
  EndStartIfAsked();
  // 15-17: Game.dat. Where the data folder holds none, the title start plays
  // the copy beside the executable: the start reads that one too, so the
  // screen, scale and tile size are the game's own (the defaults cut a
  // 16-pixel game's tiles at 32) and no "not found" box stands before a game
  // that plays.
  const std::string gameDatPath = g_ExeFolder + g_DataFolder + "BasicData/Game.dat";
  const std::string besideGameDat = g_ExeFolder + "Game.dat";
  const bool inDataFolder = Platform::QueryFileSize(gameDatPath) >= 0;
  const bool playsBesideCopy = !inDataFolder && Platform::QueryFileSize(besideGameDat) >= 0;
  const BasicDataLoadResult basicData =
      g_BasicGameData.LoadWithResult(playsBesideCopy ? besideGameDat : gameDatPath, true, g_ExeVersion,
                                     inDataFolder || playsBesideCopy ? "" : MissingGameDatCause(gameDatPath));
  if (FatalShutdownRequested()) return -1;
  if (basicData == BasicDataLoadResult::Missing) {
    // Without a Game.dat there is no game to play (an empty Data/, or -f
    // naming the game's own folder): going on only led to a second fatal box
    // about the databases. The folder gets no Game.ini, so a mistaken start
    // leaves nothing behind.
    g_gameDataLocated = false;
    RequestFatalShutdown(1);
    return -1;
  }
  Platform::SetAlphaFileLoading(false);
  Platform::SetGentleVolumeCurve(g_DataVersion <= 210 ? 1 : 0);
  g_SystemLanguageName = Platform::SystemLanguageName();
  Platform::SetRunInBackground(true);
  g_MidiAvailable = 1;
  for (size_t b : {size_t{15}, size_t{16}})
    if (g_BasicGameData.byteSettings[b] < 4) g_BasicGameData.byteSettings[b] = 4;
  LogTestPlay("ゲーム基本情報ファイル読み込み完了\n");
  EndStartIfAsked();
  // 18: screen geometry.
  const int colorDepth = desktopDepth == 16 ? 16 : 32;
  const uint8_t tileSetting = g_BasicGameData.byteSettings[0];
  if (tileSetting == 48 || tileSetting == 40 || tileSetting == 32 || tileSetting == 16) g_TileSize = tileSetting;
  const int32_t gameW = g_BasicGameData.ScreenWidth(), gameH = g_BasicGameData.ScreenHeight();
  g_ScreenScale = static_cast<int8_t>(g_BasicGameData.byteSettings[32]);
  if (g_BasicGameData.byteSettings[21] == 1 && gameW == 320 && gameH == 240) g_ScreenScale = 2;
  if (g_ScreenScale < 1) g_ScreenScale = 1;  // a zero or negative magnification counts as 1
  g_ScreenWidth = gameW * g_ScreenScale;
  g_ScreenHeight = gameH * g_ScreenScale;
  if (Platform::SetScreenMode(g_ScreenWidth, g_ScreenHeight, colorDepth, 60) != 0) {
    // A screen size the platform refuses: the game's default size.
    g_ScreenScale = 1;
    g_ScreenWidth = 640;
    g_ScreenHeight = 480;
    Platform::SetScreenMode(g_ScreenWidth, g_ScreenHeight, colorDepth, 60);
  }
  Platform::SetWindowResizable(true, true);
  Platform::SetScalingFilter(g_BasicGameData.byteSettings[18] == 1 ? 0 : 1, 0);
  // 19: frame ratio and the system state's defaults.
  int fps = static_cast<int8_t>(g_BasicGameData.byteSettings[4]);
  if (fps < 1) fps = 1;
  g_FrameRatio = 60 / fps;
  if (g_FrameRatio < 1) g_FrameRatio = 1;
  g_SystemState.Reset();
  // 20: Game.ini.
  const int32_t startMarker = ReadGameIni();
  if (desktopDepth == 24 && g_GameIni.windowModeFlag == 1) {
    g_GameIni.windowModeFlag = 0;
    ShowBox("24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n強制的に全画面で起動します。",
            "画面モード調整");
  }
  // 21: display.
  Platform::CountDisplays();
  if (g_GameIni.displayNumber > 0) {
    Platform::SelectDisplay(g_GameIni.displayNumber - 1);
  } else {
    Platform::SelectDisplay(-1);
    Platform::DisplayRect bounds;
    if (Platform::GetDisplayBounds(Platform::DisplayUnderPointer(), &bounds))
      g_StartMonitorRect = MonitorRect{bounds.left, bounds.top, bounds.right, bounds.bottom};
  }
  // 22-24: window mode, graphics interface, an unfinished earlier start.
  if (g_GameIni.windowModeFlag == -1) Platform::SetFullScreenPolicy(2);
  if (g_GameIni.windowModeFlag == 0) Platform::SetWindowFrameStyle(2);
  Platform::SetWindowedMode(g_GameIni.windowModeFlag == 1);
  if (g_GameIni.oldDirectXUse == 1) Platform::SelectGraphicsApi(1);
  if (startMarker == 1) {
    // The box speaks of a settings program this system does not have: the
    // line under it says what is true here.
    g_GameIni.windowModeFlag = 1;
    Platform::SetWindowedMode(true);
    ShowBox("前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下のどちらかをお試しください。"
            "\r\n\r\n-「Config」を起動し「グラフィック表示モード」を「ソフトウェアモード」にする。\r\n\r\n- "
            "または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。",
            "起動中です、初期化処理を行っています",
            TranslateText("Game.ini に Start=1 があります：前回の起動は最初の画面まで進みませんでした(起動中に終了したか、"
                          "失敗しました)。ここには Config プログラムはありません：Game.ini の SoftModeFlag=1 "
                          "でソフトウェア描画に切り替わります。"));
  }
  // 25: rendering and the start marker (none where the player ended the
  // start while Game.ini was read or its box stood).
  EndStartIfAsked();
  if (g_GameIni.softModeFlag == 1) {
    Platform::SetHardwareRendering(false);
    Platform::AllowDirect3D11(false);
    Platform::SetPaletteImageKeeping(false);
  } else if (g_gameDataLocated) {
    WriteGameIni(1, 0);
  }
  // 26-27: frame, title, window scale.
  Platform::SetWindowFrameStyle(7);
  UpdateWindowTitle(-1);
  Platform::SetWindowScale(1.0, -1.0);
  int desktopW = 0, desktopH = 0;
  Platform::GetDesktopClientSize(&desktopW, &desktopH);
  const float scale = StartWindowScale(g_GameIni.startWindowScale, g_BasicGameData.WindowMagnificationPermille(),
                                       g_ScreenWidth, g_ScreenHeight, desktopW, desktopH);
  Platform::SetWindowScale(scale, -1.0);
  EndStartIfAsked();
  // 28: the platform.
  if (Platform::StartUp() == -1) {
    // Without a display the platform's line has said why; the box of a copy
    // already running would name a wrong cause (and has nowhere to show).
    if (!Platform::StartUpLacksDisplay())
      ShowErrorMessageBox(TranslateTextW(kTextExecutableAlreadyRunning), TranslateTextW("エラー"));
    if (g_gameDataLocated) WriteGameIni(0, 0);
    RequestFatalShutdown(1);
    ShutdownGame();
  }
  // The debug window asked for on the command line, when running in a window.
  InstallDebugTools();
  if (commandLine.useDebugWindow && g_GameIni.windowModeFlag != 0) OpenDebugWindow();
  // 29: boot screen fade-in.
  UpdateWindowTitle(0);
  DrawBootScreen(kBootLoadImages);
  for (int32_t s = -100; s <= 0; s += 10) {
    DrawBootScreen(s);
    Platform::WaitMilliseconds(16);
    EndStartIfAsked();
  }
  // 30-31: private fonts, archive preload.
  g_PrivateFontFiles.clear();
  int64_t privateFontBytes = 0;
  AddPrivateFonts(g_ExeFolder, "", &privateFontBytes);
  AddPrivateFonts(g_GameDataPath, g_DataFolder, &privateFontBytes);
  Platform::ChangeCurrentFolder(g_ExeFolder);
  EndStartIfAsked();
  PreloadGameArchives(g_ExeFolder, Platform::AvailablePhysicalMemory());
  EndStartIfAsked();
  // 32-34.
  DrawBootScreen(7);
  Platform::SetColorKeyTransparency(false);
  // The last run's log is cleared; the lines the start held begin this run's.
  BeginErrorLogOfRun();
  UpdateWindowTitle(1);
  // 35-37: MIDI, the start marker cleared.
  if (g_BasicGameData.UseMidiLibrary()) {
    if (MidiPlayer::LoadDll() != 0) {
      const std::string why = WordSoundFontFailure(Platform::MidiSynthFailure());
      std::string text = MidiMissingText();
      ShowErrorMessageBox(Utf8ToWide(text), TranslateTextW("初期化失敗"), Platform::MessageBoxButtons::Ok, why);
      g_MidiAvailable = 0;
    } else {
      MidiPlayer::OpenDevice(g_BasicGameData.MidiDeviceSetting() == 0 ? -1 : -1100);
    }
  }
  if (g_gameDataLocated) WriteGameIni(0, 0);
  EndStartIfAsked();
  g_StartupClipboardText = WideToUtf8(GetClipboardText());
  // 39: databases.
  DrawBootScreen(12);
  LoadDatabases(g_GameDataPath, false);
  LinkDatabases();
  if (FatalShutdownRequested()) ShutdownGame();
  EndStartIfAsked();
  // 40-43: the scene, the restore handler, the boot images loaded afresh.
  MapScene scene;
  Platform::SetGraphicsRestoreHandler(OnGraphicsRestored);
  DrawBootScreen(17);
  LogTestPlay("タイトル処理開始\n");
  Platform::SetDrawTarget(Platform::kBackBuffer);
  ClearGraphicCache();
  Platform::ReleaseAllImages();
  Platform::ReleaseAllCpuImages();
  // The mask screen was built before the platform existed and touched none
  // of it; its layer and masks are reset here.
  g_MaskScreen.ResetAtStartUp();
  scene.ResetSprites();
  DrawBootScreen(kBootLoadImages);
  return RunTitleAndMainLoop(scene);
}
