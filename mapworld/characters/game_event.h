// One map event: a character built from the map file's definition that
// shows the last page whose conditions hold, starts by its trigger, fades
// when erased, moves by its move type and runs its parallel context.
#pragma once

#include <cstdint>
#include <vector>

#include "gamedata/event_page.h"
#include "gamedata/map_data.h"
#include "interpreter/event_context.h"
#include "mapworld/characters/game_character.h"

class Game_Event : public Game_Character {
 public:
  int32_t eventMapId = -1;
  std::vector<EventContext> parallelContexts;  // one while the page runs in parallel
  int32_t activePage = -1;
  int32_t appliedPage = -1;
  EventPage pageCopy;  // the active page's record; its lines are in pageLines
  int32_t trigger = 0;  // EventTrigger of the active page
  uint8_t startRequested = 0;
  // The map's definition, moved in; its pages' lines are moved out into
  // pageLines (one shared list per page, made once with the event).
  MapEventDefinition definition;
  std::vector<SharedCommandLines> pageLines;
  // The active page's lines (the list without lines when no page is active).
  SharedCommandLines commands = NoCommandLines();
  int32_t eraseFramesLeft = -1, eraseFrames = -1;  // -1: no erase fade
  int32_t eraseStartOpacity = 0;

  Game_Event() { SharePageLines(); }
  Game_Event(int32_t mapId, MapEventDefinition source);

  void Refresh(int32_t keepPage) override;
  void Update();
  void CheckStart();
  void CheckEventTouchAt(int32_t cellX, int32_t cellY);
  bool IsPassableHere() const;
  // Asks the foreground interpreter to start this event (when it has
  // commands and is not fading out).
  void RequestStart();
  // Starts the erase fade over `frames` frames (0 hides at once).
  void StartErase(int32_t frames);

  // Touch reach of the active page in half tiles (option bytes 1 and 2).
  int32_t ReachX() const;
  int32_t ReachY() const;

  // The autonomous moves and their touching steps.
  void MoveRandomAndTouch() { MoveRandomBy(true); }
  void MoveTowardPlayerAndTouch();
  void MoveForwardAndTouch();
  void MoveAndTouch(int32_t d, bool turn);
  void UpdateRandomMovement();
  void UpdateApproachMovement();
  void RunCustomRoute();

 protected:
  void TouchStep(int32_t d, bool turn) override { MoveAndTouch(d, turn); }

 private:
  // Moves the definition's page lines into pageLines.
  void SharePageLines();
  int32_t SelectPage() const;
  // Destroys the parallel context; one that is running this very line (a
  // page call of the event's own active page refreshed it) is kept until
  // the end of the event's update.
  void DropParallelContext();
  void ApplyPage(int32_t page);
  void ClearPage();

  std::vector<EventContext> retiredContexts_;
};
