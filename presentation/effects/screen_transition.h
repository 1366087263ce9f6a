// The screen transition: the captured old screen fading out, or disappearing
// through a rule image, over the newly drawn one; its rule image, the second
// pass of a two-pass transfer, and the per-frame countdown. The state lives in
// g_RuntimeState's transition members.
#pragma once

#include <cstdint>

// Makes the capture and frozen-screen images anew (start-up, a loaded game,
// a graphics restore or reload) and drops a reserved common event.
void CreateTransitionScreens();
// Transition settings: row >= 0 a rule image (System Database type 11), -2
// reloads the last rule image after the graphics were lost, any other
// negative row the plain fade. A rule image that cannot be loaded falls back
// to the plain fade.
void LoadTransitionRule(int32_t row, int32_t frames, int32_t hold);
// Copies the drawn screen into the capture image and freezes the screen
// until the transition starts; false while a message or choice window shows
// or a transition runs (nothing captured).
bool PrepareScreenTransition();
// Starts the prepared (or last) capture running with the current settings.
void StartScreenTransition();
// Once per game frame: the transition's countdown.
void StepTransitionCountdown();
// Once per drawn frame, after the flash: the capture over the new screen.
void DrawTransition();
// True while a transition runs that events and the player wait for.
bool TransitionHoldsEvents();
// Ends a running or prepared transition at once (a stopped foreground event).
void CancelScreenTransition();
