// Colour tone and transition commands: 151 (tone or flash), 160 (transition
// settings), 161 (capture the screen), 162 (run the transition).
#include "gamedata/runtime_state.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "presentation/effects/screen_transition.h"
#include "presentation/system_state.h"

namespace {

// Command 151: options word bit 24 selects the flash; its bytes 0-2 hold the
// colour in percent unless the line carries the three colour values.
constexpr uint32_t kFlashBit = 0x1000000;
constexpr size_t kToneColourArgs = 4;
// Command 160: bits 0-15 of args[2] the frames, bit 16 the wait flag.
constexpr size_t kTransitionFramesArgs = 4;
// Percent of a tone or flash channel: 100 leaves the channel.
constexpr int32_t kNeutralPercent = 100;
constexpr int32_t kFullChannel = 255;

int32_t PercentToChannel(int32_t percent) {
  return static_cast<int32_t>((int64_t{percent} - kNeutralPercent) * kFullChannel / kNeutralPercent);
}

bool ExecColorTone(EventContext& context, const EventCommandLine& line) {
  const int32_t options = Arg(line, 1);
  const int32_t frames = ArgValue(context, line, 2);
  int32_t p[3];
  if (line.args.size() >= kToneColourArgs) {
    for (size_t i = 0; i < 3; ++i) p[i] = ArgValue(context, line, 3 + i);
  } else {
    for (size_t i = 0; i < 3; ++i) p[i] = Field(options, static_cast<int>(8 * i), 8);
  }
  const int32_t c[3] = {PercentToChannel(p[0]), PercentToChannel(p[1]), PercentToChannel(p[2])};
  if (Flag(options, kFlashBit))
    g_SystemState.StartFlash(c[0] + kFullChannel, c[1] + kFullChannel, c[2] + kFullChannel, frames);
  else
    g_SystemState.StartTone(c[0], c[1], c[2], frames);
  return true;
}

bool ExecTransition(EventContext& context, const EventCommandLine& line) {
  const int32_t rule = Arg(line, 1);
  const int32_t frames =
      line.args.size() >= kTransitionFramesArgs ? ArgValue(context, line, 3) : Field(Arg(line, 2), 0, 16);
  const int32_t hold = Field(Arg(line, 2), 16, 1);
  g_SystemState.transitionType = rule;
  g_SystemState.transitionFrames = frames;
  g_SystemState.transitionHold = static_cast<uint8_t>(hold);
  LoadTransitionRule(rule, frames, hold);
  return true;
}

bool ExecPrepareTransition(EventContext&, const EventCommandLine&) { return PrepareScreenTransition(); }

bool ExecRunTransition(EventContext&, const EventCommandLine&) { return RunScreenTransition(); }

}  // namespace

bool RunScreenTransition() {
  // Without a prepared capture the screen is captured now; while a window
  // shows nothing is captured and the previous capture is used.
  if (!g_RuntimeState.screenCaptured) PrepareScreenTransition();
  if (g_RuntimeState.transitionActive) return false;
  StartScreenTransition();
  return true;
}

void RegisterToneTransitionCommands() {
  RegisterCommand(EventCommandCode::ColorTone, HandlerKind::Return, ExecColorTone);
  RegisterCommand(EventCommandCode::Transition, HandlerKind::Return, ExecTransition);
  RegisterCommand(EventCommandCode::PrepareTransition, HandlerKind::Return, ExecPrepareTransition);
  RegisterCommand(EventCommandCode::RunTransition, HandlerKind::Return, ExecRunTransition);
}
