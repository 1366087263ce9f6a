// The map world as the rest of the program reaches it: the current map with
// its events (g_Map), the player with the followers (g_Player), and the
// installation of the map world's access for the variable store.
#pragma once

#include "mapworld/characters/game_player.h"
#include "mapworld/map/game_map.h"

// Installs the map world's MapWorldAccess (character attributes, map size,
// loops and scroll, the player-moving check, fog and panorama requests) and
// its EventWorldAccess (starting map events, forced routes, the scroll).
void InstallMapWorldAccess();
