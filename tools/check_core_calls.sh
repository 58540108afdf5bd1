#!/usr/bin/env bash
# The core reaches the machine only through the host: no file, console,
# clock, random, memory or process call of the C library may appear in it.
# The host side (src/host), the desktop around the programs (src/desktop),
# the world table's server (src/server) and the programs' main (src/app) are
# exempt.
set -u
src=${1:-src}
pattern='\b(std::)?(fopen|fclose|fread|fwrite|fprintf|printf|puts|putchar|fputs|time|clock|rand|srand|exit|_exit|abort|malloc|calloc|realloc|free|system|getenv|sleep|usleep)\s*\('
hits=$(grep -rnE "$pattern" "$src" --include='*.cpp' --include='*.h' \
  | grep -v "^$src/host/" | grep -v "^$src/app/" | grep -v "^$src/desktop/" | grep -v "^$src/server/" \
  | grep -vE '^\S+:[0-9]+:\s*//')
if [ -n "$hits" ]; then
  echo "Host calls in the core (go through the host instead):"
  echo "$hits"
  exit 1
fi
echo "core uses no host calls"
