#include "app/desktop_program.h"

#include "desktop/command_line.h"
#include "desktop/program_start.h"
#include "platform/sdl/sdl_host.h"

namespace bz {

int RunDesktopProgram(int argc, char** argv, const DesktopProgram& program) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (std::optional<int> code = StartFromCommandLine(line, program.name)) return *code;

  SdlHost host;
  SdlHost::Options options;
  options.title = program.title;
  if (line.scale) options.scale = *line.scale;
  options.sound = !line.mute;
  if (!host.Open(options)) return 1;
  SetHost(&host);
  program.run();
  return 0;
}

}  // namespace bz
