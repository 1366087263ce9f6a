/*
 * Draws two full-screen listings for test play and runs their input loops until they end. Each
 * Show function keeps a ViewSession on its stack, which takes over the back buffer and copies the
 * screen; its destructor gives the drawing state back on whichever return ends the view. A page
 * passes through Begin, Text and Present: Begin empties the record, Text draws a line and notes
 * it, Present shows the frame and appends the record to g_pages. WaitStep then polls g_Input,
 * which the loops read to turn or leave, and its false ends the view. The picture view computes
 * its pages by index and can go back, while the variable view flows titles and rows forward
 * through columns and breaks pages as they fill.
 */
#include "shell/debug/debug_views.h"

#include <algorithm>
#include <cstdint>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "interpreter/event_context.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "presentation/picture_debug_access.h"
#include "presentation/system_state.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/text/escaped_text.h"
#include "services/text/text_utils.h"
#include "shell/errors/error_box.h"

int32_t g_PictureDebugViewPage = 0;

namespace {

// Filled by Present with a copy of each finished page, texts included, and emptied when the next
// ViewSession is built.
std::vector<DebugViewPageRecord> g_pages;
DebugViewPollHook g_pollHook = nullptr;

const uint32_t kTitleColor = 0xFFFF6F;   // (255, 255, 111)
const uint32_t kEntryColor = 0xFFFFFF;   // (255, 255, 255)
const uint32_t kDetailColor = 0xDCDCDC;  // (220, 220, 220)

// The state every view keeps while it runs.
class ViewSession {
 public:
  // The order matters: the old draw target is remembered before the switch, and the screen is
  // copied after it, so that the copy shows the back buffer. Without a copy the view still runs;
  // RestoreCopy then does nothing.
  ViewSession() {
    // The record holds the pages of this opening only: it kept every page
    // drawn for the rest of the run, texts and all.
    g_pages.clear();
    g_pages.shrink_to_fit();
    width_ = g_ScreenWidth;
    height_ = g_ScreenHeight;
    previousTarget_ = Platform::GetDrawTarget();
    Platform::SetDrawTarget(Platform::kBackBuffer);
    copy_ = Platform::CreateRenderTarget(std::max(1, width_), std::max(1, height_));
    if (copy_ != Platform::kNoHandle) Platform::CopyTargetToImage(0, 0, width_, height_, copy_);
    Platform::SetDrawTint(255, 255, 255);
    SelectSystemFont();
  }
  // Gives the state back on every way out of a view. If the remembered target can no longer be
  // set, the back buffer becomes the target. The default font size is left alone once the game is
  // quitting.
  ~ViewSession() {
    if (copy_ != Platform::kNoHandle) Platform::ReleaseHandle(copy_);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    if (!Platform::SetDrawTarget(previousTarget_)) Platform::SetDrawTarget(Platform::kBackBuffer);
    if (!quit_) Platform::SetDefaultFontSize(g_SystemState.DefaultFontSize());
  }

  int W() const { return width_; }
  int H() const { return height_; }
  bool Quit() const { return quit_; }

  void RestoreCopy() {
    if (copy_ != Platform::kNoHandle) {
      Platform::SetBlendMode(Platform::kBlendNone, 255);
      Platform::DrawImage(0, 0, copy_, false);
    }
  }
  // Black at 190 of 255 leaves about a quarter of the brightness below it. Darkening adds up when
  // repeated on the same picture, so a redraw of the whole page puts the copy back first.
  void Darken() {
    Platform::SetBlendMode(Platform::kBlendAlpha, 190);
    Platform::DrawRect(0, 0, width_, height_, Platform::PackColor(0, 0, 0), true);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
  }

  // Starts an empty record. The reference is to the member itself, so it refers to the next page's
  // data after another Begin.
  DebugViewPageRecord& Begin(int32_t view, int32_t page) {
    record_ = DebugViewPageRecord{};
    record_.view = view;
    record_.page = page;
    return record_;
  }
  DebugViewPageRecord& Record() { return record_; }
  void Text(int x, int y, uint32_t color, const std::string& text) {
    Platform::DrawTextDefault(x, y, text, color, 0);
    record_.texts.push_back(DebugViewText{x, y, text, color});
  }
  // Stores a copy of the record, so gauge values and picture numbers must be entered before this
  // call; later changes do not reach g_pages.
  void Present() {
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::PresentFrame();
    g_pages.push_back(record_);
  }

  // One pass of a wait loop; false when the window is gone (the game
  // quits and the view ends).
  bool WaitStep() {
    // The hook runs before the poll and gets 0 on the first pass. The count goes on across page
    // turns within one view.
    if (g_pollHook) g_pollHook(polls_);
    ++polls_;
    if (Platform::PumpMessages() == -1) {
      g_RuntimeState.sceneState = SceneState::Quit;
      quit_ = true;
      return false;
    }
    // The callers test g_Input after this returns, so they see the state of this poll. The wait
    // paces the loop, and the hold counters of the views count these passes.
    g_Input.Poll();
    Platform::WaitMilliseconds(16);
    return true;
  }

 private:
  int width_ = 0, height_ = 0;
  Platform::Handle copy_ = Platform::kNoHandle;
  Platform::Handle previousTarget_ = Platform::kBackBuffer;
  bool quit_ = false;
  int32_t polls_ = 0;
  DebugViewPageRecord record_;
};

// Value of a movement under way, counted back from its target: from 100 to 200 with 15 of 60
// frames left it is 200 + (100 - 200) * 15 / 60 = 175. A remaining count of 0 or less gives the
// target itself, and a total of 0 is taken as 1 to avoid dividing by zero.
double Current(double target, double start, int32_t remaining, int32_t total) {
  return target + (start - target) * std::max(remaining, 0) / std::max(total, 1);
}

// Cuts toward zero, so 3.7 becomes 3 and -3.7 becomes -3.
int ToInt(double v) { return static_cast<int>(v); }

const char* AnchorName(int16_t anchor) {
  switch (anchor) {
    case 0: return TranslateText("左上");
    case 1: return TranslateText("中心");
    case 2: return TranslateText("左下");
    case 3: return TranslateText("右上");
    case 4: return TranslateText("右下");
    case 5: return TranslateText("中央上");
    case 6: return TranslateText("中央下");
    // An unknown anchor leaves the brackets of the entry empty.
    default: return "";
  }
}

std::string EventMarkText(const PictureDebugRecord::EventMark& m) {
  std::string mapPart, mapId, evPart, evId, commonPart, commonId, sep, line, lineWord;
  if (m.eventId != -1) {
    mapPart = " Map";
    mapId = std::to_string(m.mapId);
    evPart = " Ev";
    evId = std::to_string(m.eventId);
  }
  if (m.commonEventId != -1) {
    commonPart = TranslateText(" コモン");
    commonId = std::to_string(m.commonEventId);
  }
  if (m.line != -1) {
    sep = " / ";
    line = std::to_string(m.line);
    lineWord = TranslateText("行 ");
  }
  return FormatCatalogText("%s%s%s%s%s%s%s%s%s", mapPart.c_str(), mapId.c_str(), evPart.c_str(), evId.c_str(),
                           commonPart.c_str(), commonId.c_str(), sep.c_str(), line.c_str(), lineWord.c_str());
}

// One entry of the picture view at rows y, y + L, y + 2 L.
void DrawPictureEntry(ViewSession& view, const PictureDebugRecord& p, int y, int L, int D) {
  const int W = view.W(), H = view.H();
  const int rem = p.remainingFrames, total = p.totalFrames;
  // Plain pictures have one position and an anchor; free-form ones are described by four corners,
  // in the order top left, top right, bottom left, bottom right.
  if (!p.fourCorners) {
    int x = ToInt(Current(p.x, p.startX, rem, total)) + p.offsetX;
    int yy = ToInt(Current(p.y, p.startY, rem, total)) + p.offsetY;
    // A picture tied to the map is listed where it stands on the screen: a scroll value of 40
    // moves it by 10.
    if (p.followsMap) {
      x -= PictureDebug().MapScrollX() / 4;
      yy -= PictureDebug().MapScrollY() / 4;
    }
    const std::string z = p.drawOrderKey != 0 ? FormatCatalogText(" Z:%d ", p.drawOrderKey) : std::string();
    int sizeX = p.cellWidth, sizeY = p.cellHeight;
    // A window's size comes from its divisions and zoom instead of a cell size: 200 at 150 percent
    // gives 300.
    if (p.isWindow) {
      sizeX = ToInt(p.divisionsX * p.zoomX / 100);
      sizeY = ToInt(p.divisionsY * p.zoomY / 100);
    }
    std::string label, content;
    if (p.isText) {
      label = TranslateText("文字列:");
      // Escapes are stripped before the cut, so they use up none of the 150. Line breaks are then
      // written as a visible \n to keep the entry on its one row; going byte by byte is fine
      // because that byte never occurs inside a longer UTF-8 character.
      content = Utf8Prefix(StripTextEscapes(p.text), 150);
      std::string escaped;
      for (char c : content) {
        if (c == '\n') escaped += "\\n";
        else escaped.push_back(c);
      }
      content = escaped;
    } else if (p.isWindow) {
      label = TranslateText("ウィンドウ:");
      content = p.fileName;
    } else {
      label = TranslateText("ファイル:");
      content = p.fileName;
    }
    view.Text(0, y, kEntryColor,
              FormatCatalogText(TranslateText("■ID: %d %s/ X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s"), p.number,
                                z.c_str(), x, yy, AnchorName(p.anchor), sizeX, sizeY, label.c_str(),
                                content.c_str()));
  } else {
    int cx[4], cy[4];
    for (int i = 0; i < 4; ++i) {
      cx[i] = ToInt(Current(p.cornerX[i], p.startCornerX[i], rem, total));
      cy[i] = ToInt(Current(p.cornerY[i], p.startCornerY[i], rem, total));
    }
    const std::string label = TranslateText("自由変形:");
    view.Text(0, y, kEntryColor,
              FormatCatalogText(TranslateText("■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s"),
                                p.number, cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], cx[3], cy[3], label.c_str(),
                                p.fileName.c_str()));
  }
  // The delay is the first number of the first queued entry, and it is read only when at least two
  // entries are queued and that first one is not empty; otherwise 0 is shown.
  const int delay = p.queued.size() > 1 && !p.queued[0].empty() ? p.queued[0][0] : 0;
  view.Text(0, y + L, kDetailColor,
            FormatCatalogText(TranslateText("　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)"),
                              ToInt(Current(p.opacity, p.startOpacity, rem, total)),
                              ToInt(Current(p.angle, p.startAngle, rem, total)),
                              ToInt(Current(p.zoomX, p.startZoomX, rem, total)),
                              ToInt(Current(p.zoomY, p.startZoomY, rem, total)), std::max(rem, 0), delay));
  const std::string shown = EventMarkText(p.shownBy), moved = EventMarkText(p.movedBy);
  view.Text(0, y + 2 * L, kDetailColor,
            FormatCatalogText(TranslateText("　最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】"), shown.c_str(),
                              moved.c_str()));
  // The separator lies inside the entry's own four rows: with L = 10 it is at y + 34, and the next
  // entry begins at y + 40.
  Platform::DrawLineSegment(0, y + 3 * L + 4, std::min(W - 30, 770), y + 3 * L + 4, Platform::PackColor(127, 127, 255));

  // The mini-map: where the picture lies on the screen, scaled down by D.
  const uint32_t frame = Platform::PackColor(155, 155, 155);
  const uint32_t edge = Platform::PackColor(255, 105, 105);
  if (!p.fourCorners) {
    // The frame keeps the screen's proportions at a height of about 30: a 640 x 480 screen gives
    // 30 * 640 / 480 = 40 across. Nothing is clipped here, so a picture reaching past the screen
    // also reaches past the frame.
    const int x0 = W > 800 ? 630 : 500;
    Platform::DrawRect(x0 - 1, y - 1, x0 + 30 * W / std::max(H, 1) + 2, y + 32, frame, false);
    const int bx1 = x0 + ToInt(p.drawnX1 / D), bx2 = x0 + ToInt(p.drawnX2 / D);
    const int by1 = y + ToInt(p.drawnY1 / D), by2 = y + ToInt(p.drawnY2 / D);
    Platform::SetBlendMode(Platform::kBlendAlpha, 120);
    Platform::DrawRect(bx1, by1, bx2, by2, Platform::PackColor(205, 105, 105), true);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::DrawRect(bx1, by1, bx2 + 1, by2 + 1, edge, false);
  } else {
    Platform::DrawRect(549, y - 1, 592, y + 32, frame, false);
    int qx[4], qy[4];
    // The corners use the same interpolation as the text row, so the small shape follows a running
    // movement. The base of 550 matches the fixed frame drawn at 549.
    for (int i = 0; i < 4; ++i) {
      qx[i] = 550 + ToInt(Current(p.cornerX[i], p.startCornerX[i], rem, total) / D);
      qy[i] = y + ToInt(Current(p.cornerY[i], p.startCornerY[i], rem, total) / D);
    }
    // The two triangles share the diagonal from top right to bottom left and so cover the whole
    // shape. Corner 3 is bottom right, which is why the outline below runs 0, 1, 3, 2 and not in
    // index order.
    const uint32_t fill = Platform::PackColor(105, 55, 55);
    Platform::DrawTri(qx[0], qy[0], qx[1], qy[1], qx[2], qy[2], fill, true);
    Platform::DrawTri(qx[3], qy[3], qx[1], qy[1], qx[2], qy[2], fill, true);
    // Outline: top left - top right - bottom right - bottom left.
    Platform::DrawLineSegment(qx[0], qy[0], qx[1], qy[1], edge);
    Platform::DrawLineSegment(qx[1], qy[1], qx[3], qy[3], edge);
    Platform::DrawLineSegment(qx[3], qy[3], qx[2], qy[2], edge);
    Platform::DrawLineSegment(qx[2], qy[2], qx[0], qy[0], edge);
  }
}

}  // namespace

// Returns the live list, not a snapshot: opening a view or clearing empties it under the caller's
// reference.
const std::vector<DebugViewPageRecord>& DebugViewPagesShown() { return g_pages; }
void ClearDebugViewPagesShown() { g_pages.clear(); }
// The hook stays set for later views until it is replaced; nullptr turns it off.
void SetDebugViewPollHook(DebugViewPollHook hook) { g_pollHook = hook; }

// Marks the part from first to last on a bar along the bottom edge. With a width of 640, rows 50
// to 100 of 200 run from 5 + 630 * 50 / 200 = 162 to 5 + 630 * 100 / 200 = 320. The products are
// taken in 64 bits so that large row counts do not overflow, and a total of 0 counts as 1.
void DrawDebugPanel(int32_t first, int32_t last, int32_t total) {
  const int W = g_ScreenWidth, H = g_ScreenHeight;
  const int64_t t = std::max<int32_t>(total, 1);
  Platform::DrawRect(5, H - 10, W - 5, H, Platform::PackColor(225, 225, 255), false);
  const int x1 = static_cast<int>(5 + int64_t{W - 10} * first / t);
  const int x2 = static_cast<int>(5 + int64_t{W - 10} * last / t);
  Platform::DrawRect(x1, H - 10, x2, H, Platform::PackColor(125, 125, 255), true);
}

void ShowPictureDebugView() {
  if (g_TestPlay == 0) return;
  // Mouse and Shift are read before the loop polls again, so the filter belongs to the moment of
  // opening. With Shift or mouse button 2 held, only pictures under the mouse are listed, and that
  // list stays fixed until the view ends.
  const int32_t mouseX = g_Input.mouseX, mouseY = g_Input.mouseY;
  const bool underMouse = g_Input.shiftHeld != 0 || g_Input.mouseNow[2] != 0;
  ViewSession view;
  const int W = view.W(), H = view.H();
  const int L = g_TileSize == 16 && g_ScreenScale == 1 ? 9 : 10;
  // Entries per page, each four rows high: H = 480 and L = 10 give 452 / 40 = 11.
  const int P = std::max(1, (H - 28) / (4 * L));
  // Divisor of the mini-map, 16 for a height of 480 at scale 1. The lower bound keeps it from
  // becoming 0 on very small screens.
  const int D = std::max(1, (H / 30) / std::max(g_ScreenScale, 1));

  PictureDebugAccess& pictures = PictureDebug();
  std::vector<int32_t> listed;
  const int32_t total = pictures.PictureCount();
  for (int32_t i = 0; i < total; ++i)
    if (!underMouse || pictures.MouseOver(i, mouseX, mouseY)) listed.push_back(i);
  const int count = static_cast<int>(listed.size());
  const int lastPage = (count - 1) / P;
  // The kept page may lie past the end when fewer pictures are listed now. An empty list can make
  // lastPage -1 (when P is 1), and std::clamp needs an upper bound not below the lower one.
  int page = std::clamp(g_PictureDebugViewPage, 0, std::max(lastPage, 0));

  // Draws the whole page anew from the screen copy, so nothing of the page before shows through.
  auto drawPage = [&]() {
    view.Begin(0, page);
    view.RestoreCopy();
    view.Darken();
    view.Text(0, 0, kTitleColor,
              TranslateText("■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"));
    int y = 2 * L;
    int drawn = 0;
    // End of the gauge mark: the picture total, unless the page fills up first; then it is one
    // past the index of the last picture drawn.
    int e = total;
    for (int k = page * P; k < count; ++k) {
      PictureDebugRecord p;
      // A picture that cannot be read takes no rows and is not counted in drawn.
      if (!pictures.ReadPicture(listed[static_cast<size_t>(k)], &p)) continue;
      DrawPictureEntry(view, p, y, L, D);
      view.Record().pictures.push_back(p.number);
      y += 4 * L;
      ++drawn;
      if (y >= H - 28) {
        e = listed[static_cast<size_t>(k)] + 1;
        break;
      }
    }
    view.Text(0, y, kEntryColor,
              FormatCatalogText(TranslateText("■■■■  %d / %d ■■■■"), std::min((page + 1) * P, count), count));
    // With an empty list the gauge would divide by zero. With all of 30 pictures listed, a first
    // page of 11 marks 5 to 5 + 11 * 470 / 30 = 177 on the narrow layout.
    const int c = std::max(count, 1);
    view.Record().gaugeA = e;
    view.Record().gaugeB = drawn;
    view.Record().gaugeC = c;
    Platform::SetBlendMode(Platform::kBlendAlpha, 190);
    if (W <= 640) {
      Platform::DrawRect(620, 5, 636, 475, Platform::PackColor(225, 225, 255), false);
      Platform::DrawRect(620, 5 + (e - drawn) * 470 / c, 636, 5 + e * 470 / c, Platform::PackColor(125, 125, 255), true);
    } else if (W >= 800) {
      Platform::DrawRect(780, 5, 796, H - 5, Platform::PackColor(225, 225, 255), false);
      Platform::DrawRect(780, 5 + (e - drawn) * (H - 10) / c, 796, 5 + e * (H - 10) / c,
                         Platform::PackColor(125, 125, 255), true);
    }
    view.Present();
  };

  drawPage();
  int holdNext = 0, holdBack = 0;
  // Every turn clears both hold counters, so a key kept down has to be held for another 13 passes
  // before the next turn.
  auto show = [&](int newPage) {
    page = newPage;
    holdNext = holdBack = 0;
    drawPage();
  };
  for (;;) {
    if (!view.WaitStep()) return;
    const InputManager& in = g_Input;
    const bool following = (page + 1) * P < count;
    const bool next = in.dirPressed == 2 || in.wheel <= -1;
    // Confirm and left click walk forward and leave after the last page, and the next opening then
    // starts at page 0. Down and the wheel only turn pages; on the last one they do nothing.
    if (in.buttonPressed[0] || in.mousePressed[0] || next) {
      if (following) {
        show(page + 1);
        continue;
      }
      if (!next) {
        g_PictureDebugViewPage = 0;
        return;
      }
    }
    // The repeat for held input, with the same split: holding confirm leaves at the end of the
    // list, holding down stays on the last page.
    if (in.buttons[0] || in.mouseNow[0] || in.dir4 == 2) {
      if (++holdNext > 12) {
        if (following) {
          show(page + 1);
          continue;
        }
        if (in.dir4 != 2) {
          g_PictureDebugViewPage = 0;
          return;
        }
      }
    } else {
      holdNext = 0;
    }
    // On the first page this draws page 0 again and adds one more record to g_pages.
    if (in.dirPressed == 8 || in.wheel >= 1) {
      show(std::max(page - 1, 0));
      continue;
    }
    if (in.dir4 == 8) {
      if (++holdBack > 12) {
        show(std::max(page - 1, 0));
        continue;
      }
    } else {
      holdBack = 0;
    }
    // Leaving this way keeps the page for the next opening. A quit seen by WaitStep returns above
    // without touching the kept page.
    if (in.ctrlPressed || in.buttons[1] || in.mouseNow[1]) {
      g_PictureDebugViewPage = page;
      return;
    }
  }
}

void ShowVariableDebugView() {
  if (g_TestPlay == 0) return;
  ViewSession view;
  const int W = view.W(), H = view.H();
  // Usable width in whole columns of 320, where the last may lack up to 20 pixels: 640 and 800
  // give 640, 940 gives 960.
  const int Wp = std::max(320, ((W + 20) / 320) * 320);
  int page = 0;
  view.Begin(1, page);
  view.Darken();

  const EventContext& fg = ForegroundContext();
  view.Text(0, 0, kEntryColor, FormatCatalogText(TranslateText("Ev%d CommonEv%d %d行"), fg.mapEventId,
                                                 fg.commonEventId, fg.line));

  const int32_t sets = static_cast<int32_t>(std::min<size_t>(g_Variables.variableSets.size(), 10));
  // The gauge's total is counted beforehand, because rows are only known to the layout as they are
  // drawn. Titles are not counted, and the sum is held to 1 at least and to the 32-bit range.
  int64_t totalRows = 0;
  for (int32_t s = 0; s < sets; ++s) totalRows += g_SystemDatabase.DataCount(14 + s);
  totalRows += g_SystemDatabase.DataCount(4) + g_SystemDatabase.DataCount(6) + g_SystemDatabase.DataCount(5);
  const int32_t T = static_cast<int32_t>(std::clamp<int64_t>(totalRows, 1, INT32_MAX));

  int x = 0, y = 10;
  if (H - 8 <= 10) {
    x = 320;
    y = 0;
  }
  int32_t rows = 0, firstRow = 0;
  // Not cleared by a page turn: once confirm has been held for 31 passes, each further page turns
  // after a single pass until it is let go.
  int held = 0;
  bool inVariables = true;

  // Presents the page with its gauge and waits for the turn; false when
  // the view ends (quit).
  auto finishPage = [&]() -> bool {
    Platform::SetBlendMode(Platform::kBlendAlpha, 190);
    DrawDebugPanel(firstRow, rows, T);
    view.Record().gaugeA = firstRow;
    view.Record().gaugeB = rows;
    view.Record().gaugeC = T;
    view.Present();
    for (;;) {
      if (!view.WaitStep()) return false;
      const InputManager& in = g_Input;
      if (in.buttonPressed[0] || in.mousePressed[0]) return true;
      if (in.buttons[0] || in.mouseNow[0]) {
        if (++held > 30) return true;
      } else {
        held = 0;
      }
    }
  };
  // Runs just before something is drawn, so a page is only closed when more follows and no empty
  // last page appears. The caller has already set y to 0. False means quit, and title and row hand
  // it up so that the view returns at once.
  auto pageBreak = [&]() -> bool {
    if (x < Wp) return true;
    if (!finishPage()) return false;
    ++page;
    view.Begin(1, page);
    if (!inVariables) view.RestoreCopy();
    view.Darken();
    x = 0;
    firstRow = rows;
    return true;
  };
  // A title may stand lower than a row (limit H - 8 against H - 28), so it can end a column while
  // its first row opens the next.
  auto title = [&](const char* text) -> bool {
    if (y >= H - 8) {
      y = 0;
      x += 320;
    }
    if (!pageBreak()) return false;
    view.Text(x, y, kTitleColor, text);
    y += 10;
    return true;
  };
  // With H = 480 a column takes rows at y = 0 to 450, which is 46; the very first one starts at
  // 20, below the header and title, and takes 44.
  auto row = [&](const std::string& text) -> bool {
    if (y >= H - 28) {
      y = 0;
      x += 320;
    }
    if (!pageBreak()) return false;
    view.Text(x, y, kEntryColor, text);
    y += 10;
    ++rows;
    return true;
  };
  auto name = [](int32_t type, int32_t r) { return g_SystemDatabase.DataName(type, r); };
  // The value is cut first and the whole again after the name is added, so a long value leaves the
  // name less room.
  auto stringRow = [&](int32_t id, int32_t type, int32_t r) {
    const std::string v = Utf8Prefix(g_Variables.GetString(id), 32);
    return CutTextToWidth(v + "(" + name(type, r) + ")", 40, true);
  };

  if (!title(TranslateText("■通常変数-----"))) return;
  for (int32_t s = 0; s < sets; ++s) {
    const int32_t n = g_SystemDatabase.DataCount(14 + s);
    for (int32_t r = 0; r < n; ++r) {
      // Each set has its own block of 100000 ids and its own database type: set 3, row 7 is
      // variable 2300007, named by type 17 and listed as V3-07.
      const int32_t value = g_Variables.GetNumber(2000000 + 100000 * s + r);
      const std::string label = CutTextToWidth(name(14 + s, r), 36, true);
      if (!row(FormatCatalogText(TranslateText("■V%d-%.2i:%5d(%s)"), s, r, value, label.c_str()))) return;
    }
  }
  // Cleared before the title, so that a page break made by the title itself already puts the
  // screen copy back.
  inVariables = false;
  if (!title(TranslateText("■文字列変数---"))) return;
  for (int32_t r = 0; r < g_SystemDatabase.DataCount(4); ++r)
    if (!row(FormatCatalogText(TranslateText("●S%.2i:%s"), r, stringRow(3000000 + r, 4, r).c_str()))) return;
  if (!title(TranslateText("■ｼｽﾃﾑ変数-----"))) return;
  for (int32_t r = 0; r < g_SystemDatabase.DataCount(6); ++r) {
    const int32_t value = g_Variables.GetNumber(9000000 + r);
    const std::string label = CutTextToWidth(name(6, r), 36, true);
    if (!row(FormatCatalogText(TranslateText("★Sys%.2i:%5d(%s)"), r, value, label.c_str()))) return;
  }
  if (!title(TranslateText("■ｼｽﾃﾑ文字列(読み取り専用)---"))) return;
  for (int32_t r = 0; r < g_SystemDatabase.DataCount(5); ++r)
    if (!row(FormatCatalogText(TranslateText("※SysS%.2i:%s"), r, stringRow(9900000 + r, 5, r).c_str()))) return;
  // The last page is still unpresented here, since pageBreak only presents when more follows. The
  // result does not matter: the view ends either way.
  finishPage();
}
