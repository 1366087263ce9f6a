// The per-frame step of the pictures: queued operations that fall due, text
// reveal, effect timers, the change and fade-out countdown, and the tidying
// of the list.
#include <algorithm>
#include <cstdlib>

#include "presentation/picture_list.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/pictures/picture_movie.h"
#include "services/debug_text.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

namespace {

// Shake counts from this value on never end (they alternate).
constexpr int32_t kEndlessShake = 100000;

int32_t At(const std::vector<int32_t>& ints, size_t i) { return i < ints.size() ? ints[i] : 0; }

// Runs one queued entry with delay 0.
void RunQueued(Game_Picture& p, const std::vector<int32_t>& q, const std::string& text) {
  auto a = [&](size_t i) { return At(q, i); };
  switch (static_cast<PictureOpType>(a(1))) {
    case PictureOpType::Show:
    case PictureOpType::ShowWindow:
      p.Show(a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9), a(10), a(11), a(12), a(13), a(14), 0, a(15) != 0,
             static_cast<PictureOpType>(a(1)), text);
      break;
    case PictureOpType::ShowText:
      p.ShowText(a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9), a(10), a(11), a(12), 0, a(13) != 0, text);
      break;
    case PictureOpType::Move:
      p.Move(a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9), a(10), a(11), 0, a(12) != 0);
      break;
    case PictureOpType::Erase: p.Erase(a(2), 0, a(3)); break;
    case PictureOpType::ShowTransformed:
      p.ShowTransformed(a(2), a(3), {a(4), a(5), a(6), a(7), a(8), a(9), a(10), a(11)}, a(12), a(13), a(14), a(15),
                        a(16), a(17), a(18), a(19), a(20), 0, a(21) != 0, text);
      break;
    case PictureOpType::MoveTransformed:
      p.MoveTransformed({a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9)}, a(10), a(11), a(12), a(13), a(14), a(15),
                        a(16), a(17), 0, a(18) != 0);
      break;
    default: break;
  }
}

void CountDownEffects(Game_Picture& p) {
  for (int32_t* remaining : {&p.flashRemaining, &p.pulseRemaining, &p.toneRemaining, &p.shiftRemaining})
    if (*remaining > 0) --*remaining;
  if (p.shakeCount > 0 && (p.shakeTimer = SaturatingSubtract(p.shakeTimer, 1)) <= 0) {
    if (p.shakeCount < kEndlessShake)
      --p.shakeCount;
    else
      p.shakeCount = SaturatingAdd(p.shakeCount, (p.shakeCount % 2 == 0) ? 1 : -1);
    p.shakeTimer = SaturatingMultiply(2, p.shakePeriod);
  }
  if (p.pointZoomRemaining > 0 && --p.pointZoomRemaining <= 0) p.pointZoomFrom = p.pointZoom;
  if (p.blinkPeriod > 0) {
    if (p.blinkMode == 0)
      p.blinkPhase = static_cast<int32_t>((int64_t{p.blinkPhase} + 1) % (int64_t{2} * p.blinkPeriod));
    if (p.blinkMode == 1) p.blinkPhase = static_cast<int32_t>((int64_t{p.blinkPhase} + 1) % p.blinkPeriod);
  }
  // The wave's and the pattern's values come from the command or a save
  // unchecked: their sums are saturated instead of overflowing.
  if (p.wavePeriod > 0) {
    p.waveTimer = SaturatingSubtract(p.waveTimer, 1);
    if (int64_t{p.waveTimer} <= -int64_t{p.waveC}) p.waveTimer = SaturatingMultiply(2, p.wavePeriod);
  }
  if (p.patternAnimInterval > 0 && (p.patternAnimTimer = SaturatingSubtract(p.patternAnimTimer, 1)) == 0) {
    const int64_t d = int64_t{p.patternAnimEnd} - p.patternAnimStart;
    const int32_t s = d > 0 ? 1 : d < 0 ? -1 : 0;
    switch (p.patternAnimMode) {
      case 0:
        if (p.patternAnimCurrent == p.patternAnimEnd) {
          p.patternAnimInterval = 0;
        } else {
          p.patternAnimTimer = p.patternAnimInterval;
          p.patternAnimCurrent = SaturatingAdd(p.patternAnimCurrent, s);
          p.pattern = p.patternAnimCurrent;
        }
        break;
      case 1:
        p.patternAnimTimer = p.patternAnimInterval;
        p.patternAnimCurrent =
            p.patternAnimCurrent == p.patternAnimEnd ? p.patternAnimStart : SaturatingAdd(p.patternAnimCurrent, s);
        break;
      case 2:
        p.patternAnimTimer = p.patternAnimInterval;
        if (p.patternAnimCurrent == p.patternAnimEnd) {
          p.patternAnimMode = -2;
          p.patternAnimCurrent = SaturatingSubtract(p.patternAnimCurrent, s);
        } else {
          p.patternAnimCurrent = SaturatingAdd(p.patternAnimCurrent, s);
        }
        break;
      case -2:
        p.patternAnimTimer = p.patternAnimInterval;
        if (p.patternAnimCurrent == p.patternAnimStart) {
          p.patternAnimMode = 2;
          p.patternAnimCurrent = SaturatingAdd(p.patternAnimCurrent, s);
        } else {
          p.patternAnimCurrent = SaturatingSubtract(p.patternAnimCurrent, s);
        }
        break;
      default: break;
    }
  }
  p.rotateActive = 1;
  if (p.rotateRemaining > 0) {
    if (--p.rotateRemaining <= 0) p.rotateAFrom = p.rotateA, p.rotateBFrom = p.rotateB;
  } else if (p.rotateA == 0 && p.rotateB == 0) {
    p.rotateActive = 0;
  }
  p.extraZoomActive = 1;
  if (p.extraZoomRemaining > 0) {
    if (--p.extraZoomRemaining <= 0) p.extraZoomXFrom = p.extraZoomX, p.extraZoomYFrom = p.extraZoomY;
  } else if (p.extraZoomX == 100 && p.extraZoomY == 100) {
    p.extraZoomActive = 0;
  }
  p.extraAngleOpacityActive = 1;
  if (p.extraAngleRemaining > 0 && --p.extraAngleRemaining <= 0) p.extraAngleFrom = p.extraAngle;
  if (p.extraOpacityRemaining > 0 && --p.extraOpacityRemaining <= 0) p.extraOpacityFrom = p.extraOpacity;
  if (p.extraAngleRemaining == 0 && p.extraOpacityRemaining == 0 && p.extraAngle == 0 && p.extraOpacity == 0)
    p.extraAngleOpacityActive = 0;
}

}  // namespace

void Game_Picture::Update() {
  for (size_t i = 0; i < queuedOps.size();) {
    if (!queuedOps[i].empty() && queuedOps[i][0] > 0) {
      queuedOps[i][0] -= g_FrameRatio;
      ++i;
      continue;
    }
    // Copies: the operation may queue further entries on this picture.
    const std::vector<int32_t> ints = queuedOps[i];
    const std::vector<std::string> texts = i < queuedOpTexts.size() ? queuedOpTexts[i] : std::vector<std::string>{};
    RunQueued(*this, ints, texts.empty() ? std::string() : texts[0]);
    if (g_TestPlay && g_DebugWindowOpen >= 1 && texts.size() > 1 && !texts[1].empty())
      AppendDebugTextIfOpen(texts[1] + "\r\n");
    queuedOps.erase(queuedOps.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < queuedOpTexts.size()) queuedOpTexts.erase(queuedOpTexts.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (isText) {
    textBlock->previousProgress = textBlock->progress;
    if (!textBlock->waitingForKey && textBlock->pauseFrames <= 0)
      textBlock->progress = std::min(kMaxTextProgress, textBlock->progress + g_FrameRatio * textBlock->speed / 30);
    if (textBlock->pauseFrames >= 1) textBlock->pauseFrames -= g_FrameRatio;
  }
  CountDownEffects(*this);
  UpdatePictureMovie(*this);
  const int32_t r = remainingFrames - g_FrameRatio;
  if (erasePending) {
    remainingFrames = r;
    if (r <= 0) {
      MarkPictureImageForRelease(fileName, kPictureImageReleaseByPicture, number);
      DropFilterCopy();
      erased = 1;
      notShown = 1;
      graphicHandle = 0;
    }
  } else {
    remainingFrames = std::max(r, -1);
  }
}

void UpdateAllPictures() {
  auto& list = g_PictureList.pictures;
  const auto removable = [](const Game_Picture& p) { return p.erased && p.queuedOps.empty(); };
  size_t runStart = 0;
  bool runPending = false;
  for (size_t i = 0; i < list.size(); ++i) {
    list[i].Update();
    if (removable(list[i])) {
      if (!runPending) runStart = i, runPending = true;
    } else if (runPending) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(runStart), list.begin() + static_cast<std::ptrdiff_t>(i));
      i = runStart;
      runPending = false;
      g_PictureOrderDirty = 1;
    }
  }
  if (runPending) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(runStart), list.end());
    g_PictureOrderDirty = 1;
  }
  g_PictureList.RebuildIndex();
  ReleaseUnusedPictureImages();
  RebuildPictureDrawOrder();
}
