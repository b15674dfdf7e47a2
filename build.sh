#!/usr/bin/env bash
# Quillo's one-stop set-up: installs the Debian packages that are missing, builds, and then
#   ./build.sh run [FOLDER]   starts the program on FOLDER (else the user's pictures folder)
#   ./build.sh test   runs every test (also under AddressSanitizer) and a short fuzzing run
set -euo pipefail

mode=${1:-run}
case "$mode" in run|test|build) ;; *) echo "usage: $0 run [FOLDER] | test | build" >&2; exit 2 ;; esac
# The folder to open, named from where the script was called: the program starts there, not in the
# checkout. Without one, the user's pictures folder (else the home folder).
open_folder=""
if [ "$mode" = run ]; then
  if [ $# -ge 2 ]; then
    open_folder=$(realpath -m -- "$2")
  else
    open_folder=$(xdg-user-dir PICTURES 2>/dev/null || true)
    [ -n "$open_folder" ] && [ -d "$open_folder" ] || open_folder=$HOME
  fi
fi
cd "$(dirname "$0")"

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libsqlite3-dev libjpeg62-turbo-dev libexif-dev
  qt6-image-formats-plugins libwebp-dev libheif-dev libavif-dev libjxl-dev libraw-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libstb-dev
  librsvg2-bin desktop-file-utils appstream groff-base dpkg-dev sqlite3 xdotool
  clang libclang-rt-14-dev clang-format
  fonts-liberation2 xvfb xauth imagemagick libx11-dev gifsicle python3-pil
  libexiv2-dev libglib2.0-dev libfuse3-dev fuse3 cmake-format libimage-exiftool-perl
  libjpeg-turbo-progs
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

case "$mode" in
  run)
    exec ./build/quillo "$open_folder"
    ;;
  test)
    # Our sources keep the project's clang-format style.
    if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
      # And the CMake files keep theirs (.cmake-format.py).
      git ls-files -z 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' | xargs -0 cmake-format --check
    fi
    ctest --test-dir build --output-on-failure -j "$jobs"
    # A bounded libFuzzer run over the GIF decoder and the picture loader.
    bash fuzz/run.sh "${QUILLO_FUZZ_SECONDS:-120}"
    # The same tests under AddressSanitizer and UndefinedBehaviorSanitizer (and leak checks).
    cmake --preset asan >/dev/null
    cmake --build build-asan -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs"
    ;;
esac
