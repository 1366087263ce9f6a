// The common-event precompiler's entry point. Lists run in their plain
// stored form; the prepared forms (cached value slots, jump targets) are
// built by the precompiler when it arrives.
#include "interpreter/event_context.h"

void PrecompileCommonEvents() {}
