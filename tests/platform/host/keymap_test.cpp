/*
 * Checks the tables that turn SDL scancodes into the game's keyboard scan codes. One lookup goes
 * by key position alone, the other also takes the key code of the active layout. The first two
 * tests walk the key list for uniqueness and completeness, and the last two pin exact numbers. The
 * tests share no state and open no window.
 */
#include <SDL_keyboard.h>
#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/host/keymap.h"

namespace {

using Platform::Host::AliasSdlScancodes;
using Platform::Host::PcKeyboardSdlScancodes;
using Platform::Host::ScanCodeFromSdlKey;
using Platform::Host::ScanCodeFromSdlScancode;

TEST(KeyMap, EveryPcKeyboardKeyHasItsOwnCode) {
  std::map<int, int> owner;  // scan code -> SDL scancode
  for (int sdl : PcKeyboardSdlScancodes()) {
    int code = ScanCodeFromSdlScancode(sdl);
    // Zero is the answer for "no key", so a listed key must not map to it.
    EXPECT_GT(code, 0) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl));
    // Codes index a 256-entry key state array, so 255 is the highest usable one.
    EXPECT_LT(code, 256);
    // On a duplicate code emplace keeps the first owner and returns its entry, which lets the
    // message name both keys.
    auto [it, fresh] = owner.emplace(code, sdl);
    EXPECT_TRUE(fresh) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl)) << " and "
                       << SDL_GetScancodeName(static_cast<SDL_Scancode>(it->second))
                       << " share " << code;
  }
  // Each alias names a key of the list.
  for (int sdl : AliasSdlScancodes()) EXPECT_TRUE(owner.count(ScanCodeFromSdlScancode(sdl)));
}

TEST(KeyMap, CoversTheWholeMainKeyboardBlock) {
  // The two iterators come from separate calls, so both calls must return the same lasting
  // sequence, not a fresh copy.
  std::set<int> listed(PcKeyboardSdlScancodes().begin(), PcKeyboardSdlScancodes().end());
  // Letters through the numeric keypad (SDL scancodes 4..99) except the
  // ISO hash key (an alias of backslash), then the Japanese keys.
  for (int sdl = SDL_SCANCODE_A; sdl <= SDL_SCANCODE_KP_PERIOD; ++sdl) {
    if (sdl == SDL_SCANCODE_NONUSHASH) continue;
    EXPECT_TRUE(listed.count(sdl)) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl));
  }
  // These scancodes lie above SDL_SCANCODE_KP_PERIOD, where the loop stops, so they are named one
  // by one.
  for (int sdl : {SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_LCTRL,
                  SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RCTRL,
                  SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RALT, SDL_SCANCODE_RGUI,
                  SDL_SCANCODE_INTERNATIONAL1, SDL_SCANCODE_INTERNATIONAL2,
                  SDL_SCANCODE_INTERNATIONAL3, SDL_SCANCODE_INTERNATIONAL4,
                  SDL_SCANCODE_INTERNATIONAL5, SDL_SCANCODE_LANG5})
    EXPECT_TRUE(listed.count(sdl)) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl));
}

// Two keys with swapped codes would still pass the uniqueness test; fixed numbers catch that. Keys
// sharing a base code differ by 128: Return is 28 and keypad Enter 156, keypad 8 is 72 and Up 200.
TEST(KeyMap, SpotChecks) {
  struct Case {
    SDL_Scancode sdl;
    int code;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},      {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_0, 11},
      {SDL_SCANCODE_Q, 16},          {SDL_SCANCODE_RETURN, 28},    {SDL_SCANCODE_LCTRL, 29},
      {SDL_SCANCODE_LSHIFT, 42},     {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_X, 45},
      {SDL_SCANCODE_C, 46},          {SDL_SCANCODE_RSHIFT, 54},    {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_F1, 59},         {SDL_SCANCODE_F10, 68},       {SDL_SCANCODE_SCROLLLOCK, 70},
      {SDL_SCANCODE_KP_8, 72},       {SDL_SCANCODE_KP_2, 80},      {SDL_SCANCODE_KP_0, 82},
      {SDL_SCANCODE_F11, 87},        {SDL_SCANCODE_F12, 88},       {SDL_SCANCODE_LANG5, 148},
      {SDL_SCANCODE_KP_ENTER, 156},  {SDL_SCANCODE_RCTRL, 157},    {SDL_SCANCODE_KP_DIVIDE, 181},
      {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_RALT, 184},   {SDL_SCANCODE_PAUSE, 197},
      {SDL_SCANCODE_HOME, 199},      {SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_PAGEUP, 201},
      {SDL_SCANCODE_LEFT, 203},      {SDL_SCANCODE_RIGHT, 205},    {SDL_SCANCODE_END, 207},
      {SDL_SCANCODE_DOWN, 208},      {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210},
      {SDL_SCANCODE_DELETE, 211},    {SDL_SCANCODE_LGUI, 219},     {SDL_SCANCODE_RGUI, 220},
      {SDL_SCANCODE_BACKSPACE, 14},  {SDL_SCANCODE_INTERNATIONAL3, 125},
      {SDL_SCANCODE_INTERNATIONAL2, 112},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScanCodeFromSdlScancode(c.sdl), c.code) << SDL_GetScancodeName(c.sdl);
  EXPECT_EQ(ScanCodeFromSdlScancode(SDL_SCANCODE_UNKNOWN), 0);
  // Just below and just past the valid scancodes: both must give 0 instead of reading outside a
  // table.
  EXPECT_EQ(ScanCodeFromSdlScancode(-1), 0);
  EXPECT_EQ(ScanCodeFromSdlScancode(SDL_NUM_SCANCODES), 0);
}

TEST(KeyMap, JapaneseLayoutKeysFollowTheKeyCode) {
  // The position alone would give 13; the caret key code turns it into 144.
  EXPECT_EQ(ScanCodeFromSdlKey(SDL_SCANCODE_EQUALS, SDLK_CARET), 144);
  EXPECT_EQ(ScanCodeFromSdlKey(SDL_SCANCODE_LEFTBRACKET, SDLK_AT), 145);
  EXPECT_EQ(ScanCodeFromSdlKey(SDL_SCANCODE_APOSTROPHE, SDLK_COLON), 146);
  // The US layout keeps the plain codes.
  EXPECT_EQ(ScanCodeFromSdlKey(SDL_SCANCODE_EQUALS, SDLK_EQUALS), 13);
  EXPECT_EQ(ScanCodeFromSdlKey(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET), 26);
  EXPECT_EQ(ScanCodeFromSdlKey(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE), 40);
  // Code 44 belongs to the Z position, so a key code without a special case leaves the positional
  // result alone.
  EXPECT_EQ(ScanCodeFromSdlKey(SDL_SCANCODE_Z, SDLK_y), 44);  // position, not letter
}

}  // namespace
