// The per-frame step of the pictures: queued operations that fall due, text
// reveal, effect timers, the change and fade-out countdown, and the tidying
// of the list.
#include <algorithm>
#include <cstdlib>

#include "presentation/picture_list.h"
#include "presentation/pictures/picture_budget.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/pictures/picture_movie.h"
#include "services/debug_text.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

namespace {

// Shake counts from this value on never end (they alternate).
constexpr int32_t kEndlessShake = 100000;

// Queued entries may be shorter than their operation's argument list; a missing value reads as 0
// instead of running past the end.
int32_t At(const std::vector<int32_t>& ints, size_t i) { return i < ints.size() ? ints[i] : 0; }

// Runs one queued entry with delay 0.
void RunQueued(Game_Picture& p, const std::vector<int32_t>& q, const std::string& text) {
  // Index 0 of an entry is the delay that Update counts down, index 1 the operation type, and the
  // arguments start at 2.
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

// Without extras every effect is at rest: nothing to count.
void CountDownEffects(Game_Picture& p) {
  // Each timer below steps by 1 per Update, whereas queue delays, text pauses and remainingFrames
  // step by g_FrameRatio.
  if (!p.extras.Held()) return;
  PictureExtras& fx = *p.extras;
  for (int32_t* remaining : {&fx.flashRemaining, &fx.pulseRemaining, &fx.toneRemaining, &fx.shiftRemaining})
    if (*remaining > 0) --*remaining;
  // The timer only moves while shakes are left, and one shake is used up each time it reaches 0.
  // With shakePeriod 5 it is reloaded to 10, so the count falls once every 10 updates.
  if (fx.shakeCount > 0 && (fx.shakeTimer = SaturatingSubtract(fx.shakeTimer, 1)) <= 0) {
    // An endless count flips between neighbours, 100000 to 100001 and back, so it keeps changing
    // without dropping below the limit.
    if (fx.shakeCount < kEndlessShake)
      --fx.shakeCount;
    else
      fx.shakeCount = SaturatingAdd(fx.shakeCount, (fx.shakeCount % 2 == 0) ? 1 : -1);
    fx.shakeTimer = SaturatingMultiply(2, fx.shakePeriod);
  }
  // At the end of the countdown the start value takes over the target, so the next zoom begins
  // from where this one stopped.
  if (fx.pointZoomRemaining > 0 && --fx.pointZoomRemaining <= 0) fx.pointZoomFrom = fx.pointZoom;
  if (fx.blinkPeriod > 0) {
    // Mode 0 runs through two periods before wrapping, mode 1 through one: with blinkPeriod 4 the
    // phases are 0 to 7 and 0 to 3. The sum is 64-bit because twice the period may not fit in
    // int32.
    if (fx.blinkMode == 0)
      fx.blinkPhase = static_cast<int32_t>((int64_t{fx.blinkPhase} + 1) % (int64_t{2} * fx.blinkPeriod));
    if (fx.blinkMode == 1) fx.blinkPhase = static_cast<int32_t>((int64_t{fx.blinkPhase} + 1) % fx.blinkPeriod);
  }
  // The wave's and the pattern's values come from the command or a save
  // unchecked: their sums are saturated instead of overflowing.
  if (fx.wavePeriod > 0) {
    fx.waveTimer = SaturatingSubtract(fx.waveTimer, 1);
    // The timer runs below zero by waveC before it restarts. With wavePeriod 10 and waveC 5 it
    // falls from 20 to -4, and the step to -5 reloads 20, a cycle of 25 updates.
    if (int64_t{fx.waveTimer} <= -int64_t{fx.waveC}) fx.waveTimer = SaturatingMultiply(2, fx.wavePeriod);
  }
  if (fx.patternAnimInterval > 0 && (fx.patternAnimTimer = SaturatingSubtract(fx.patternAnimTimer, 1)) == 0) {
    const int64_t d = int64_t{fx.patternAnimEnd} - fx.patternAnimStart;
    // Step direction from start to end: 3 to 1 gives -1, and equal ends give 0, so the pattern
    // stays put.
    const int32_t s = d > 0 ? 1 : d < 0 ? -1 : 0;
    switch (fx.patternAnimMode) {
      case 0:
        // Plays once: the last pattern is held for one more interval, then a zero interval
        // switches the animation off.
        if (fx.patternAnimCurrent == fx.patternAnimEnd) {
          fx.patternAnimInterval = 0;
        } else {
          fx.patternAnimTimer = fx.patternAnimInterval;
          fx.patternAnimCurrent = SaturatingAdd(fx.patternAnimCurrent, s);
          p.pattern = fx.patternAnimCurrent;
        }
        break;
      case 1:
        fx.patternAnimTimer = fx.patternAnimInterval;
        // Loops by jumping from the end back to the start: 1, 2, 3, 1.
        fx.patternAnimCurrent =
            fx.patternAnimCurrent == fx.patternAnimEnd ? fx.patternAnimStart : SaturatingAdd(fx.patternAnimCurrent, s);
        break;
      case 2:
        fx.patternAnimTimer = fx.patternAnimInterval;
        // Plays back and forth, with the sign of the mode holding the direction. The turn steps
        // away at once, so an end is not repeated: 1, 2, 3, 2, 1, 2.
        if (fx.patternAnimCurrent == fx.patternAnimEnd) {
          fx.patternAnimMode = -2;
          fx.patternAnimCurrent = SaturatingSubtract(fx.patternAnimCurrent, s);
        } else {
          fx.patternAnimCurrent = SaturatingAdd(fx.patternAnimCurrent, s);
        }
        break;
      case -2:
        fx.patternAnimTimer = fx.patternAnimInterval;
        if (fx.patternAnimCurrent == fx.patternAnimStart) {
          fx.patternAnimMode = 2;
          fx.patternAnimCurrent = SaturatingAdd(fx.patternAnimCurrent, s);
        } else {
          fx.patternAnimCurrent = SaturatingSubtract(fx.patternAnimCurrent, s);
        }
        break;
      default: break;
    }
  }
  // Assumed active, then cleared only when no countdown runs and both values are 0. The update
  // that ends a countdown still leaves it at 1; the next one clears it.
  fx.rotateActive = 1;
  if (fx.rotateRemaining > 0) {
    if (--fx.rotateRemaining <= 0) fx.rotateAFrom = fx.rotateA, fx.rotateBFrom = fx.rotateB;
  } else if (fx.rotateA == 0 && fx.rotateB == 0) {
    fx.rotateActive = 0;
  }
  fx.extraZoomActive = 1;
  if (fx.extraZoomRemaining > 0) {
    // Same scheme as the rotation, except that the resting value is 100, not 0.
    if (--fx.extraZoomRemaining <= 0) fx.extraZoomXFrom = fx.extraZoomX, fx.extraZoomYFrom = fx.extraZoomY;
  } else if (fx.extraZoomX == 100 && fx.extraZoomY == 100) {
    fx.extraZoomActive = 0;
  }
  fx.extraAngleOpacityActive = 1;
  if (fx.extraAngleRemaining > 0 && --fx.extraAngleRemaining <= 0) fx.extraAngleFrom = fx.extraAngle;
  if (fx.extraOpacityRemaining > 0 && --fx.extraOpacityRemaining <= 0) fx.extraOpacityFrom = fx.extraOpacity;
  // Tested after both countdowns, so the flag can drop in the same update that ends the last of
  // them.
  if (fx.extraAngleRemaining == 0 && fx.extraOpacityRemaining == 0 && fx.extraAngle == 0 && fx.extraOpacity == 0)
    fx.extraAngleOpacityActive = 0;
}

}  // namespace

void Game_Picture::Update() {
  // Only a record with extras has a queue; one that ran dry may give them up.
  bool ran = false;
  // The index advances only past waiting entries; a finished one is erased and its successor
  // slides into the same slot.
  for (size_t i = 0; extras.Held() && i < extras->queuedOps.size();) {
    // A delay of 5 with g_FrameRatio 2 goes 3, 1, -1, and the entry runs on the fourth Update.
    if (!extras->queuedOps[i].empty() && extras->queuedOps[i][0] > 0) {
      extras->queuedOps[i][0] -= g_FrameRatio;
      ++i;
      continue;
    }
    // Copies: the operation may queue further entries on this picture.
    const std::vector<int32_t> ints = extras->queuedOps[i];
    const std::vector<std::string> texts =
        i < extras->queuedOpTexts.size() ? extras->queuedOpTexts[i] : std::vector<std::string>{};
    // The first text belongs to the operation; the second, if present, is only a line for the
    // debug window.
    RunQueued(*this, ints, texts.empty() ? std::string() : texts[0]);
    if (g_TestPlay && g_DebugWindowOpen >= 1 && texts.size() > 1 && !texts[1].empty())
      AppendDebugTextIfOpen(texts[1] + "\r\n");
    // Operations and texts are matched by index, so both lists must lose the same position.
    extras->queuedOps.erase(extras->queuedOps.begin() + static_cast<std::ptrdiff_t>(i));
    NotePictureQueueShrank(*this, 1);
    if (i < extras->queuedOpTexts.size())
      extras->queuedOpTexts.erase(extras->queuedOpTexts.begin() + static_cast<std::ptrdiff_t>(i));
    ran = true;
  }
  // Done after the loop, which still indexes into the extras' queue.
  if (ran) ReleaseUnusedExtras();
  if (isText) {
    textBlock->previousProgress = textBlock->progress;
    if (!textBlock->waitingForKey && textBlock->pauseFrames <= 0)
      textBlock->progress = std::min(kMaxTextProgress, textBlock->progress + g_FrameRatio * textBlock->speed / 30);
    // Counted down after the reveal test, so text resumes on the Update after the pause runs out.
    if (textBlock->pauseFrames >= 1) textBlock->pauseFrames -= g_FrameRatio;
  }
  CountDownEffects(*this);
  UpdatePictureMovie(*this);
  // Read after the queue has run, so a duration set by an operation just now already loses this
  // step.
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
    // Without a pending erase the countdown comes to rest at -1 instead of falling forever.
    remainingFrames = std::max(r, -1);
  }
}

void UpdateAllPictures() {
  auto& list = g_PictureList.pictures;
  // An erased picture with entries still queued must stay, since a delayed show can bring it back.
  const auto removable = [](const Game_Picture& p) { return p.erased && p.extras->queuedOps.empty(); };
  size_t runStart = 0;
  bool runPending = false;
  for (size_t i = 0; i < list.size(); ++i) {
    list[i].Update();
    if (removable(list[i])) {
      // Neighbouring removable pictures are collected into one run and erased together, which
      // shifts the rest of the list once per run.
      if (!runPending) runStart = i, runPending = true;
    } else if (runPending) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(runStart), list.begin() + static_cast<std::ptrdiff_t>(i));
      // The picture just updated now sits at runStart, so the loop's increment moves on to the
      // next one not yet updated. If 2 and 3 go, old 4 becomes 2 and the loop continues at 3, old
      // 5.
      i = runStart;
      runPending = false;
      g_PictureOrderDirty = 1;
    }
  }
  // A run reaching the end of the list has no surviving picture behind it to trigger the erase
  // above.
  if (runPending) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(runStart), list.end());
    g_PictureOrderDirty = 1;
  }
  // Erasing shifts positions, so the index is rebuilt once the list is final.
  g_PictureList.RebuildIndex();
  ReleaseUnusedPictureImages();
  RebuildPictureDrawOrder();
}
