// The installed program control of the file and system commands.
#include "interpreter/program_control.h"

namespace {
ProgramControlAccess g_defaultProgramControl;
ProgramControlAccess* g_programControl = &g_defaultProgramControl;
}  // namespace

ProgramControlAccess& ProgramControl() { return *g_programControl; }
void SetProgramControlAccess(ProgramControlAccess* access) {
  g_programControl = access ? access : &g_defaultProgramControl;
}
