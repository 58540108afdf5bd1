#!/usr/bin/env bash
# Every #include between folders of src/ looks down a floor, never up.
#
# The floors, top to bottom. A folder may include from its own floor and from
# the floors below it; folders that share a line are neighbours and include
# nothing of each other. The core (program down to platform) never includes
# a host; a host sees of the core only the seam (platform).
FLOORS='
app
server
desktop
host/sdl host/web
host/replay
host/disk
host/shared
program
editor
game
input
text
gfx
data
platform
'
CORE='program editor game input text gfx data platform'
SEAM='platform'
# A floor that stands alone: it includes nothing of the floors below (the
# server runs the game's verifier as a program and links none of it).
ALONE='server'
#
#   tools/check_floors.sh [SRC_DIR]
# Prints every include that breaks the order (file, line, both floors) and
# exits 1; else says so and exits 0.
set -u
src=${1:-src}

# The sources, as paths under src/, and every quoted include in them as
# "file:line:header"; the awk program below judges them in one pass.
files=$(cd "$src" && find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's#^\./##' | sort)
includes=$(cd "$src" && grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files /dev/null \
  | sed -E 's/^([^:]+):([0-9]+):[^"]*"([^"]+)".*/\1:\2:\3/')

awk -v floors="$FLOORS" -v core="$CORE" -v seam="$SEAM" -v alone="$ALONE" -v src="$src" \
    -v files="$files" '
    BEGIN {
      FS = ":"
      nl = split(floors, lines, "\n")
      level_no = 0
      for (i = 1; i <= nl; i++) {
        k = split(lines[i], names, " ")
        if (k == 0) continue
        for (j = 1; j <= k; j++) { level[names[j]] = level_no; all[++count] = names[j] }
        level_no++
      }
      k = split(core, names, " ")
      for (j = 1; j <= k; j++) in_core[names[j]] = 1
      k = split(alone, names, " ")
      for (j = 1; j <= k; j++) stands_alone[names[j]] = 1
      status = 0
      nf = split(files, each, "\n")
      for (i = 1; i <= nf; i++) {
        if (each[i] != "" && floor_of(each[i]) == "") { stray = stray "  " each[i] "\n" }
      }
    }
    # The floor of a path under src/: the longest floor name it starts with.
    function floor_of(path,   i, best) {
      best = ""
      for (i = 1; i <= count; i++) {
        if (index(path, all[i] "/") == 1 && length(all[i]) > length(best)) best = all[i]
      }
      return best
    }
    {
      file = $1; line = $2; header = $3
      from = floor_of(file); to = floor_of(header)
      if (from == "" || to == "" || from == to) next
      why = ""
      if (from in stands_alone) why = from " stands alone and includes nothing of the other floors"
      else if ((from in in_core) && !(to in in_core)) why = "the core includes a host"
      else if (level[to] < level[from]) why = to " is above " from
      else if (level[to] == level[from]) why = to " and " from " are neighbours"
      else if (from ~ /^host\// && (to in in_core) && to != seam) why = "a host sees only the seam of the core"
      if (why != "") { print src "/" file ":" line ": " from " includes " header ": " why; status = 1 }
    }
    END {
      if (stray != "") { printf "Files on no floor (give their folder a place in the order):\n%s", stray; status = 1 }
      if (status == 0) print "every include looks down a floor"
      exit status
    }' <<<"$includes"
