#!/usr/bin/env bash
# Makes the README's screenshots again after a change of look:
#   tools/screenshots.sh [BUILD_DIR]     (default: build; run ./build.sh build first)
# Builds nothing. Runs the built program under its own X server (xvfb-run -a) on pictures made
# here with ImageMagick, with a settings store of its own in a temporary XDG_CONFIG_HOME that
# holds a few destinations, and writes docs/main-window.png, docs/destination-dialog.png and
# docs/full-view.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
quillo=$PWD/$build/quillo
[ -x "$quillo" ] || { echo "No $quillo: build first (./build.sh build)" >&2; exit 1; }
for tool in xvfb-run convert import sqlite3 xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (see build.sh)" >&2; exit 1; }
done

# A fixed name, since the folder list shows the path in the picture.
work=${TMPDIR:-/tmp}/quillo-docs
mkdir "$work" || { echo "$work is in use: another run, or left over (remove it)" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
pictures="$work/Pictures/Holiday 2026"
mkdir -p "$pictures"

# Camera-like pictures: a sky, a sun, hills, each one a little different.
skies=("#3d7fd6-#bfe3ff" "#f08a4b-#ffd9a0" "#2a3f7a-#8fa8e8" "#5fb0e8-#e8f6ff" "#c0504d-#ffc38a")
hills=("#3f8f3f" "#6b8e23" "#2e6b57" "#8b6d3b" "#4f7f2f")
for i in $(seq 1 12); do
  sky=${skies[$((i % 5))]}
  hill=${hills[$(((i * 3) % 5))]}
  sun_x=$((300 + (i * 97) % 900))
  convert -size 1600x1200 "gradient:$sky" \
    -fill "#fff2a8" -draw "circle $sun_x,300 $((sun_x + 90)),300" \
    -fill "$hill" -draw "polygon 0,1200 0,$((760 + (i * 37) % 200)) 500,$((640 + (i * 53) % 180)) 1000,$((820 + (i * 29) % 150)) 1600,$((700 + (i * 41) % 160)) 1600,1200" \
    -quality 88 "$pictures/IMG_$(printf '%04d' $((4210 + i))).JPG"
done
convert -size 640x480 "gradient:#7a4fb0-#f0c0ff" -fill "#ffffff" -draw "circle 320,240 420,240" \
  "$pictures/party.gif"

# The store, in the layout the program reads: every key row from the root down, string values.
export XDG_CONFIG_HOME="$work/config"
store="$XDG_CONFIG_HOME/brevmont/quillo/registry.sqlite3"
mkdir -p "$(dirname "$store")"
sql() { sqlite3 -batch "$store" "$@"; }
quote() { printf "'%s'" "${1//\'/\'\'}"; }
sql "CREATE TABLE reg_key (path_folded TEXT PRIMARY KEY, path TEXT NOT NULL);
     CREATE TABLE reg_value (key_folded TEXT NOT NULL REFERENCES reg_key(path_folded),
       name_folded TEXT NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB,
       PRIMARY KEY (key_folded, name_folded));"
key() { # key 'software\brevmont\quillo\Page': the key and every parent
  local path=HKEY_LOCAL_MACHINE part
  sql "INSERT OR IGNORE INTO reg_key VALUES ($(quote "${path,,}"), $(quote "$path"));"
  IFS='\' read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    path="$path\\$part"
    sql "INSERT OR IGNORE INTO reg_key VALUES ($(quote "${path,,}"), $(quote "$path"));"
  done
}
value() { # value KEY NAME TEXT
  local folded="hkey_local_machine\\${1,,}"
  sql "INSERT OR REPLACE INTO reg_value VALUES ($(quote "$folded"), $(quote "${2,,}"), $(quote "$2"), 1,
       CAST($(quote "$3") AS BLOB));"
}
base='software\brevmont\quillo'
key "$base"
value "$base" Folder1 Holiday
value "$base" Folder2 Work
page="$base\\Holiday"
key "$page"
n=0
while IFS='|' read -r caption action folder prefix; do
  n=$((n + 1))
  value "$page" "Buttom$n" "$caption"
  value "$page" "Action$n" "$action"
  # The main window's shot sends a picture to the first one, so that the status line says so.
  mkdir -p "$work/Sorted/$folder"
  value "$page" "Dest$n" "$work/Sorted/$folder/"
  value "$page" "Name$n" "$prefix"
  value "$page" "Digit$n" 3
  value "$page" "Start$n" 1
done <<'LIST'
Beach|0|beach|beach
Mountains|0|mountains|mountain
Sunsets|0|sunsets|sunset
Family|0|family|family
Friends|0|friends|friend
To print (copy)|1|print|print
Blurred|0|blurred|blur
LIST

# One shot per state. Each run starts the program on a picture, so that it is selected and shown,
# then runs the given xdotool steps (if any) and takes the named window.
# SCREEN (default 800x600) is the size of the X server's screen.
shoot() { # shoot OUTPUT FILE WINDOW [XDOTOOL STEPS...]
  local output=$1 file=$2 window=$3
  shift 3
  QUILLO="$quillo" FILE="$file" WINDOW="$window" OUT="$work/shot.png" \
    xvfb-run -a -s "-screen 0 ${SCREEN:-800x600}x24" \
    bash -c '
    "$QUILLO" "$FILE" & pid=$!
    sleep 3
    if [ $# -gt 0 ]; then xdotool "$@"; sleep 2; fi
    import -window "$WINDOW" "$OUT"
    kill "$pid"; wait "$pid" 2>/dev/null || true' shoot "$@"
  mkdir -p docs
  convert "$work/shot.png" -strip "$output"
  echo "wrote $output"
}
# The destination dialog of the first button: a right click on it (at 508,52 in the window).
shoot docs/destination-dialog.png "$pictures/IMG_4213.JPG" "Action" \
  search --sync --name "^Quillo V1.0$" mousemove --window %1 508 52 click 3
# The full view, full screen on a screen of a laptop's size: a click on the preview gives the main
# window the keyboard (there is no window manager to activate it), then F11.
SCREEN=1280x800 shoot docs/full-view.png "$pictures/IMG_4213.JPG" "Quillo full view" \
  search --sync --name "^Quillo V1.0$" mousemove --window %1 300 150 click 1 key F11
# Last, since it moves a picture: a click on the selected file (IMG_4213.JPG, the third row of the
# list) gives the window the keyboard, and 1 moves the file to Beach; the status line says where
# it went, and the next picture is shown.
shoot docs/main-window.png "$pictures/IMG_4213.JPG" "Quillo V1.0" \
  search --sync --name "^Quillo V1.0$" mousemove --window %1 60 180 click 1 key 1
