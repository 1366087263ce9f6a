// Sound command: music, background sound and sound effects by System
// Database number or by file name (play, load, release); synthesized
// speech, which the runtime no longer supports.
#include "catalogue/text_catalogue.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "presentation/sound_manager.h"
#include "presentation/text/text_expansion.h"
#include "services/error_report.h"
#include "services/text/control_codes.h"

namespace {

// Operations (bits 0-3 of the option word).
constexpr int32_t kOpPlay = 0;
constexpr int32_t kOpLoad = 1;
constexpr int32_t kOpRelease = 2;
constexpr int32_t kOpReleaseUnused = 3;
// Sources of the sound (bits 24-27).
constexpr int32_t kSourceOptionNumber = 0;
constexpr int32_t kSourceVariable = 1;
constexpr int32_t kSourceFileName = 2;
// Argument slots.
constexpr size_t kSoundArgOptions = 1;
constexpr size_t kSoundArgTime = 2;
constexpr size_t kSoundArgNumberId = 3;
constexpr size_t kSoundArgStartPosition = 4;
constexpr size_t kSoundArgVolume = 5;
constexpr size_t kSoundArgTempo = 6;
constexpr size_t kSoundArgLoopOrTag = 7;
// "No sound" of a number the command itself could not name; never played.
constexpr int32_t kNoNumber = -2;

// A value read through the context when the line carries the argument.
int32_t OptionalValue(EventContext& context, const EventCommandLine& line, size_t i) {
  // The size test comes first because a line may carry fewer arguments than the slot asks for; a
  // missing one reads as 0.
  return line.args.size() > i ? context.GetNumber(line.args[i]) : 0;
}

// Settles one sound number from the option word, a variable or a file name, then lets the
// operation act on it. Returns true on every path. For example, options 0x00000A10 give operation
// 0 (play), kind 1, source 0 and number 10.
bool ExecSound(EventContext& context, const EventCommandLine& line) {
  const int32_t options = Arg(line, kSoundArgOptions);
  const int32_t operation = Field(options, 0, 4);
  const int32_t kind = Field(options, 4, 4);
  const int32_t source = Field(options, 24, 4);
  // The other sources start from -1 and overwrite it below; a source code that matches none of the
  // three keeps -1.
  int32_t number = source == kSourceOptionNumber ? Field(options, 8, 16) : -1;
  const int32_t startPosition = OptionalValue(context, line, kSoundArgStartPosition);
  if (source == kSourceVariable) {
    number = context.GetNumber(Arg(line, kSoundArgNumberId));
    // Only release stops here on -1; play and load still hand a variable's -1 to the sound
    // manager.
    if (operation == kOpRelease && number == -1) return true;
  } else if (source == kSourceFileName) {
    ExpansionSource where;
    where.eventId = context.mapEventId;
    where.commonEventId = context.commonEventId;
    where.mapId = g_Map.mapId;
    ExpansionOptions valuesOnly;
    valuesOnly.valueCodesOnly = true;
    SoundRequest request;
    request.kind = kind;
    request.fadeFrames = context.GetNumber(Arg(line, kSoundArgTime));
    // Slot 7 has two meanings: a loop start for other kinds, but for Se a value that only the play
    // call below reads, so the request gets 0.
    request.loopStartMs = kind == static_cast<int32_t>(SoundKind::Se) ? 0 : OptionalValue(context, line, kSoundArgLoopOrTag);
    const int32_t volume = OptionalValue(context, line, kSoundArgVolume);
    const int32_t tempo = OptionalValue(context, line, kSoundArgTempo);
    // Zero stands for the default, so a line without the argument and one that gives 0 both ask
    // for 100.
    request.volume = volume == 0 ? 100 : volume;
    request.tempo = tempo == 0 ? 100 : tempo;
    request.startPositionMs = startPosition;
    request.fileName = MarkersToEscapeText(ExpandControlCodes(StringArg(line, 0), where, valuesOnly));
    const int32_t result = g_SoundManager.RunSoundCommand(request);
    // Any result other than done becomes the number, and the operation below then runs on it as if
    // the line had named it.
    if (result == kSoundRequestDone) return true;
    number = result;
  }
  switch (operation) {
    case kOpPlay:
      if (number != kNoNumber) {
        // Only an Se line that carries slot 7 passes it on; other kinds send 0, even when the slot
        // is filled.
        const int32_t fifth = kind == static_cast<int32_t>(SoundKind::Se) && line.args.size() > kSoundArgLoopOrTag
                                  ? context.GetNumber(line.args[kSoundArgLoopOrTag])
                                  : 0;
        g_SoundManager.Play(kind, number, context.GetNumber(Arg(line, kSoundArgTime)), startPosition, fifth);
      }
      break;
    case kOpLoad:
      if (number != kNoNumber) g_SoundManager.LoadSystemSound(kind, number);
      break;
    case kOpRelease: g_SoundManager.ReleaseSystemSound(kind, number); break;
    // Takes neither kind nor number, though the source above has already been evaluated by then.
    case kOpReleaseUnused: g_SoundManager.ReleaseSystemSounds(false); break;
    default: break;
  }
  return true;
}

bool ExecSynthSpeech(EventContext&, const EventCommandLine&) {
  ShowErrorBox(true,
               TranslateText("【合成音声】＜エラー＞ ZARN RPGエディターVer2.00より、合成音声機能は使用できなくなりました。"),
               TranslateText("この処理は実行されません。"), DescribeErrorLocation());
  return true;
}

}  // namespace

// The handlers have internal linkage, so the dispatcher reaches them only through this
// registration.
void RegisterSoundCommands() {
  RegisterCommand(EventCommandCode::Sound, HandlerKind::Continue, ExecSound);
  RegisterCommand(EventCommandCode::SynthSpeech, HandlerKind::Continue, ExecSynthSpeech);
}
