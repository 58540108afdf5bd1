// A test build's crash on demand: the program ends by SIGKILL right after a
// chosen step of a save, so a test can see what a crash at that moment
// leaves on the disk. Only a build made with BLOKZAP_TEST_HOOKS has it; in
// any other AfterSaveStep is an empty inline call and the program never
// reads the variable.
//
// BLOKZAP_FAULT_AFTER="<file>:<step>[:<n>]"
//   <file>  the name the program writes (BLOKZAP.SCO, blokzap.ini), as a
//           shell pattern: "*" for any, "blokzap-*.png" for screenshots
//   <step>  temp-created  the temporary file is made beside the target
//           write         a write into it (n: the nth write)
//           file-fsync    it is complete and synced
//           rename        it has replaced the target
//           folder-fsync  the target's folder is synced
//   <n>     the nth time the step comes for a matching file (default 1)
#pragma once

#include <optional>
#include <string>

namespace bz {

enum class SaveStep { kTempCreated, kWrite, kFileSynced, kRenamed, kFolderSynced };

#ifdef BLOKZAP_TEST_HOOKS

struct FaultPoint {
  std::string file;  // a shell pattern of the name
  SaveStep step;
  int nth;  // 1 and up
};

// nullopt, with the reason in *error, for a text that is no fault point.
std::optional<FaultPoint> ParseFaultPoint(const std::string& text, std::string* error);

// Kills the program when the fault point in BLOKZAP_FAULT_AFTER is reached.
// The variable is read as the program is loaded; one it cannot read ends
// the program there, with exit code 2 and the reason on the standard error.
void AfterSaveStep(SaveStep step, const char* name);

#else

inline void AfterSaveStep(SaveStep, const char*) {}

#endif

}  // namespace bz
