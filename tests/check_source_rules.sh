#!/usr/bin/env bash
# Project rules that a grep can check:
#  - outside platform/, the runtime reads clocks, randomness, the environment
#    and input devices only through Platform:: (headless runs stay repeatable);
#  - only platform/ includes the outside libraries;
#  - layers: a file includes only its own layer and those below it. Bottom
#    to top: platform/; catalogue/; services/; gamedata/; input/;
#    presentation/, mapworld/ and interpreter/ (one layer); shell/.
set -u
root=${1:-.}
cd "$root" || exit 2
dirs="services input shell gamedata interpreter mapworld presentation catalogue"
status=0

clock=$(grep -rnE '\b(std::chrono::(system_clock|steady_clock|high_resolution_clock)|time\(|clock\(\)|gettimeofday|clock_gettime|localtime|gmtime|rand\(\)|srand\(|random_device|getenv|secure_getenv|SDL_)' \
  --include='*.cpp' --include='*.h' $dirs 2>/dev/null)
if [ -n "$clock" ]; then
  echo "Direct use of clocks, randomness, the environment or devices outside platform/:"
  echo "$clock"
  status=1
fi

libs=$(grep -rnE '#include *[<"](SDL|pixman|ft2build|freetype|fontconfig|png\.h|jpeglib|tiffio|vorbis|opus|theora|iconv\.h|curl/|fluidsynth|unzip\.h|zip\.h|zlib\.h|AL/|sndfile|libav|libsw)' \
  --include='*.cpp' --include='*.h' $dirs tools 2>/dev/null)
if [ -n "$libs" ]; then
  echo "Outside libraries included outside platform/:"
  echo "$libs"
  status=1
fi
# Each include's layer against its file's: the layer of a path is its first
# folder. One awk pass (a shell loop over thousands of includes is slow).
upward=$(grep -rnoE '^#include "[^"]+"' --include='*.cpp' --include='*.h' platform $dirs 2>/dev/null | awk -F: '
  function layer(path,   top) {
    top = path; sub(/\/.*/, "", top)
    if (top == "platform") return 0
    if (top == "catalogue") return 1
    if (top == "services") return 2
    if (top == "gamedata") return 3
    if (top == "input") return 4
    if (top == "presentation" || top == "mapworld" || top == "interpreter") return 5
    if (top == "shell") return 6
    return -1
  }
  {
    target = $3; sub(/^#include "/, "", target); sub(/"$/, "", target)
    from = layer($1); to = layer(target)
    if (from >= 0 && to > from) print $1 ":" $2 ": " target
  }')
if [ -n "$upward" ]; then
  echo "A lower layer includes a higher one (reach up through an access interface the higher layer installs):"
  echo "$upward"
  status=1
fi
exit $status
