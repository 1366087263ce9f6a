// Test interface of the headless back end: presented frames, the virtual
// clock, injected input and the recorded host services.
//
// Headless runs (RUNNER_HEADLESS=1, or no display) are repeatable: the clock
// is virtual and advances only through WaitMilliseconds, SleepThread and a
// fixed step per PumpMessages; input comes only from the RUNNER_INPUT script
// and from the injection functions here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform::Headless {

// True when the headless back end is in use.
bool IsActive();

// Forgets everything: closes the platform, clears frames, input, recorded
// services and the virtual clock (back to 0). The environment (RUNNER_*) is
// read again at the next use.
void Reset();

// ---- Frames ----

// Number of frames presented since the start (or Reset).
int64_t PresentedFrameCount();
// How many of the newest frames are kept (default 4; 0 keeps only the last
// frame for the final screenshot).
void SetFrameHistoryLimit(int frames);
int KeptFrameCount();
struct Frame {
  int64_t index = 0;  // 1 = the first presented frame
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, rows packed
};
// Frame `back` steps before the newest (0 = the newest). False when it is
// not kept.
bool GetFrame(int back, Frame* frame);
// Writes a kept frame as an opaque PNG.
bool WriteFramePng(int back, const std::string& utf8Path);
// Called after every frame presented headless, once the frame is kept (the
// benchmarks time the program's own frame loop from one present to the
// next). Reset forgets it; an empty function removes it.
void SetPresentObserver(std::function<void()> observer);

// ---- Virtual clock ----

int64_t VirtualMicroseconds();
void AdvanceMicroseconds(int64_t microseconds);
// The clock step of one PumpMessages.
int64_t PumpStepMicroseconds();

// ---- Input ----

// Loads a script in the RUNNER_INPUT format, replacing the current one.
// Returns the messages of the rejected lines (empty when all were good).
std::vector<std::string> LoadInputScript(const std::string& text);
void InjectKey(int scanCode, bool down);
void InjectMouse(int x, int y, int buttons);
void InjectWheel(int notches);
void InjectFocus(bool active);
void RequestClose();

// ---- Recorded services ----

// Every URL or file that OpenWithDesktop was asked to open.
const std::vector<std::string>& RecordedDesktopOpens();
// The program starts StartProgramAgain recorded (restarts).
const std::vector<std::vector<std::string>>& RecordedProgramStarts();

}  // namespace Platform::Headless
