/*
 * Gives tests a direct way into the host's shared state: kept frames are read out of it, input is
 * written into it, and clock calls are passed on to the host. Loading a script or injecting input
 * first settles the choice of back end, since that step loads the environment's script and could
 * otherwise replace the test's own later. Key and mouse injections also open a new batch of input,
 * which drops presses already read and keeps unread ones.
 */
#include "platform/host/headless.h"

#include <utility>

#include "platform/host/frame_capture.h"
#include "platform/host/host_state.h"
#include "platform/window.h"

namespace Platform::Headless {

using Host::State;

bool IsActive() { return Host::IsHeadless(); }

void Reset() {
  if (State().started) ShutDown();
  Host::ResetState();
  Host::ResetLog();
}

int64_t PresentedFrameCount() { return State().presentedFrames; }

void SetFrameHistoryLimit(int frames) {
  Host::HostState& s = State();
  s.frameHistoryLimit = frames < 0 ? 0 : static_cast<size_t>(frames);
  while (s.frames.size() > s.frameHistoryLimit) s.frames.pop_front();
}

void SetPresentObserver(std::function<void()> observer) { State().presentObserver = std::move(observer); }

int KeptFrameCount() { return static_cast<int>(State().frames.size()); }

// Counts from the back of the queue: with 4 frames kept, back 0 reads index 3 and back 3 reads
// index 0. A null `frame` only asks whether that frame is kept.
bool GetFrame(int back, Frame* frame) {
  const auto& frames = State().frames;
  if (back < 0 || back >= static_cast<int>(frames.size())) return false;
  const Host::CapturedFrame& f = frames[frames.size() - 1 - static_cast<size_t>(back)];
  if (frame) {
    frame->index = f.index;
    frame->width = f.width;
    frame->height = f.height;
    frame->pixels = f.pixels;
  }
  return true;
}

bool WriteFramePng(int back, const std::string& utf8Path) {
  const auto& frames = State().frames;
  if (back < 0 || back >= static_cast<int>(frames.size())) return false;
  return Host::WriteCapturedFramePng(frames[frames.size() - 1 - static_cast<size_t>(back)],
                                     utf8Path.c_str());
}

int64_t VirtualMicroseconds() { return Host::VirtualMicroseconds(); }
void AdvanceMicroseconds(int64_t microseconds) { Host::AdvanceVirtualMicroseconds(microseconds); }
int64_t PumpStepMicroseconds() { return Host::kPumpStepMicroseconds; }

std::vector<std::string> LoadInputScript(const std::string& text) {
  Host::EnsureChosen();
  Host::ScriptParseResult parsed = Host::ParseInputScript(text);
  Host::HostState& s = State();
  s.script = std::move(parsed.events);
  s.scriptNext = 0;
  // Presented frames go on counting: after 100 of them, an event for frame 5 is due at once.
  s.scriptFramesWaited = 0;
  return parsed.errors;
}

void InjectKey(int scanCode, bool down) {
  Host::EnsureChosen();
  Host::BeginInputEvents(State());
  Host::SetKeyHeld(State(), scanCode, down);
}

void InjectMouse(int x, int y, int buttons) {
  Host::EnsureChosen();
  Host::BeginInputEvents(State());
  // The position goes in before the buttons, because a new press records where the pointer is.
  State().mouseX = x;
  State().mouseY = y;
  Host::SetMouseButtonsHeld(State(), buttons);
}

void InjectWheel(int notches) {
  Host::EnsureChosen();
  State().wheel += notches;
}

void InjectFocus(bool active) {
  Host::EnsureChosen();
  State().active = active;
}

void RequestClose() {
  Host::EnsureChosen();
  Host::RequestClose();
}

const std::vector<std::string>& RecordedDesktopOpens() { return State().desktopOpens; }
const std::vector<std::vector<std::string>>& RecordedProgramStarts() { return State().programStarts; }

}  // namespace Platform::Headless
