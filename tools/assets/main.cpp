// blokzap-assets SOURCES OUTPUT        builds every data file of the game
// blokzap-assets --preview DATA OUT    draws PNG sheets of built data files
// blokzap-assets --icons DATA OUT      draws the desktop icons from the title art
#include <cstdio>
#include <exception>
#include <string>

#include "assets.h"

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::string(argv[1]) == "--preview") {
      assets::WritePreviews(argv[2], argv[3]);
      return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--icons") {
      assets::WriteIcons(argv[2], argv[3]);
      return 0;
    }
    if (argc == 3) {
      assets::BuildAll(argv[1], argv[2]);
      return 0;
    }
    std::fprintf(stderr,
                 "usage: blokzap-assets SOURCES OUTPUT\n"
                 "       blokzap-assets --preview DATA OUT\n"
                 "       blokzap-assets --icons DATA OUT\n");
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "blokzap-assets: %s\n", error.what());
    return 1;
  }
}
