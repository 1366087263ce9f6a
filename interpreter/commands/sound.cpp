// Sound command: music, background sound and sound effects; synthesized speech.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterSoundCommands() {
  RegisterNotBuiltYet(EventCommandCode::Sound, HandlerKind::Continue);
  RegisterNotBuiltYet(EventCommandCode::SynthSpeech, HandlerKind::Continue);
}
