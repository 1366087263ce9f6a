// Entry point of the runner.
#include "platform/window.h"
#include "services/resource_budgets.h"

int GameMainEntry(int argc, char** argv);

int main(int argc, char** argv) {
  // Ctrl+C and SIGTERM end the program in order from its first step: the
  // start looks for them between its stages.
  Platform::CatchEndSignals();
  // A stated machine's budgets hold from before the first file is read.
  UseBudgetsOfStatedMachine();
  return GameMainEntry(argc, argv);
}
