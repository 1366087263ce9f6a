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

libs=$(grep -rnE '#include *[<"](SDL|pixman|ft2build|freetype|fontconfig|png\.h|jpeglib|tiffio|vorbis|opus|theora|iconv\.h|curl/|fluidsynth|unzip\.h|zip\.h|zlib\.h|AL/|sndfile)' \
  --include='*.cpp' --include='*.h' $dirs tools 2>/dev/null)
if [ -n "$libs" ]; then
  echo "Outside libraries included outside platform/:"
  echo "$libs"
  status=1
fi
# The layer of a source path (its first folder), empty for other folders.
layer_of() {
  case $1 in
    platform/*) echo 0 ;;
    catalogue/*) echo 1 ;;
    services/*) echo 2 ;;
    gamedata/*) echo 3 ;;
    input/*) echo 4 ;;
    presentation/* | mapworld/* | interpreter/*) echo 5 ;;
    shell/*) echo 6 ;;
  esac
}
upward=$(grep -rnoE '^#include "[^"]+"' --include='*.cpp' --include='*.h' platform $dirs 2>/dev/null |
  while IFS=: read -r file line include; do
    target=${include#\#include \"}
    target=${target%\"}
    from=$(layer_of "$file")
    to=$(layer_of "$target")
    if [ -n "$from" ] && [ -n "$to" ] && [ "$to" -gt "$from" ]; then
      echo "$file:$line: $target"
    fi
  done)
if [ -n "$upward" ]; then
  echo "A lower layer includes a higher one (reach up through an access interface the higher layer installs):"
  echo "$upward"
  status=1
fi
exit $status
