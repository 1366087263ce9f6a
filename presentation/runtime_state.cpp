/*
 * Defines the global RuntimeState, built from the header's member defaults.
 */
#include "presentation/runtime_state.h"

RuntimeState g_RuntimeState;
