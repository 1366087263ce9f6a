// Construction of the runtime state.
#include "gamedata/runtime_state.h"

#include "gamedata/basic_game_data.h"

RuntimeState g_RuntimeState{RuntimeState::BeforeStartUp{}};

namespace {
// Texts of game data up to this editor version are drawn the old way.
constexpr int32_t kLastCompatibleTextVersion = 202;
}  // namespace

RuntimeState::RuntimeState() {
  textCompatibility = g_BasicGameData.shortSettings.size() > 15 && g_DataVersion <= kLastCompatibleTextVersion ? 1 : 0;
}
