#!/usr/bin/env bash
# Project rules that a grep can check:
#  - outside platform/, the runtime reads clocks, randomness, the environment
#    and input devices only through Platform:: (headless runs stay repeatable);
#  - only platform/ includes the outside libraries.
set -u
root=${1:-.}
cd "$root" || exit 2
dirs="shell gamedata interpreter mapworld presentation catalogue"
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
exit $status
