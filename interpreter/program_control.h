// What the file and system commands need of the program: the frame loop's
// extra wait and the restart. The shell installs the real one; the default
// does nothing (tests record through their own).
#pragma once

#include <cstdint>

class ProgramControlAccess {
 public:
  virtual ~ProgramControlAccess() = default;
  // Adds milliseconds to the frame loop's extra wait (never below 0).
  virtual void AddFrameWait(int32_t /*milliseconds*/) {}
  // Ends the program in order (pending save writes first) and starts it
  // again with the same command line. Returns only where nothing is
  // installed.
  virtual void RestartProgram() {}
};

ProgramControlAccess& ProgramControl();
void SetProgramControlAccess(ProgramControlAccess* access);
