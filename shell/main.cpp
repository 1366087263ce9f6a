// Entry point of the runner.
#include "services/resource_budgets.h"

int GameMainEntry(int argc, char** argv);

int main(int argc, char** argv) {
  // A stated machine's budgets hold from before the first file is read.
  UseBudgetsOfStatedMachine();
  return GameMainEntry(argc, argv);
}
