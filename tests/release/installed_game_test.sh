#!/usr/bin/env bash
# The installed game needs no source tree. The build is installed under a prefix, the prefix is
# moved to another folder, and the game, started from a third folder with an empty HOME, must
# find its data there, make its store (and the ad network its file) in the user data folder and
# write nothing else. The binary names no data folder of the source or the build. The installed
# desktop entry, metainfo, manual page and icons are checked as a package would ship them.
#
#   tests/release/installed_game_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/first" --strip >/dev/null
mv "$tmp/first" "$tmp/moved"
prefix=$tmp/moved
game=$prefix/games/flipwall
mkdir "$tmp/home" "$tmp/elsewhere"
play() { (cd "$tmp/elsewhere" && env -u XDG_DATA_HOME HOME="$tmp/home" "$game" "$@"); }

# The version, the data and the store of the moved install.
[ "$(play --version)" = "flipwall $version" ] || fail "--version printed '$(play --version)'"
play --check-scenes | grep -q '^scene data ok: ' || fail "--check-scenes did not find the installed scene data"
play --headless --frames 30 --dump-world --dump-scene >"$tmp/dumps" 2>"$tmp/stderr" || fail "the game did not run"
[ ! -s "$tmp/stderr" ] || fail "a plain start said: $(cat "$tmp/stderr")"
python3 - "$tmp/dumps" "$version" <<'PY' || fail "the menu did not start with its version label"
import json, sys
scene, world = (json.loads(line) for line in open(sys.argv[1]))
labels = [o.get("text") for o in scene if o["name"] == "t_version"]
sys.exit(0 if world["scene"] == "menu" and labels == [sys.argv[2]] else 1)
PY
# Beside the store, the simulated ad network keeps its own small file (its play time).
left=$(cd "$tmp" && find home elsewhere -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "home/.local home/.local/share home/.local/share/flipwall home/.local/share/flipwall/ad-network.json \
home/.local/share/flipwall/store.sqlite " ] || fail "the game left: $left"
# No data folder of the source or the build is compiled in (file names of the code, which a
# sanitizer or a debug build keeps for its messages, may be).
for dir in "$source/scenes" "$source/config" "$build/data"; do
  if grep -qF "$dir" "$game"; then fail "the installed binary names the data folder $dir"; fi
done

# Without its data, the game names the folder it looked in.
mv "$prefix/share/games/flipwall" "$tmp/aside"
if play --headless --frames 1 2>"$tmp/stderr"; then fail "the game started without its data"; fi
grep -qF "'$prefix/share/games/flipwall/scenes'" "$tmp/stderr" || fail "no word of the data folder: $(cat "$tmp/stderr")"
mv "$tmp/aside" "$prefix/share/games/flipwall"

# The desktop files, where Debian's validators are installed (tools/setup installs them).
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || echo "skipped: $tool is not installed" >&2
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix"/share/applications/*.desktop || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$prefix"/share/metainfo/*.metainfo.xml >"$tmp/appstream" ||
    fail "appstreamcli validate: $(cat "$tmp/appstream")"
fi
# Every flag the manual page describes is one the game takes.
play --help >"$tmp/help"
for flag in $(sed -n 's/^\.B[I]* \\-\\-\([a-z\\-]*\).*/\1/p' "$prefix/share/man/man6/flipwall.6" | sed 's/\\-/-/g'); do
  grep -q "^  --$flag " "$tmp/help" || fail "the manual page describes --$flag, which --help does not list"
done
grep -q "\"flipwall $version\"" "$prefix/share/man/man6/flipwall.6" || fail "the manual page is not of version $version"
# The icons, each a PNG of its folder's size.
python3 - "$prefix/share/icons/hicolor" <<'PY' || fail "the icons"
import struct, sys, pathlib
sizes = {}
for png in pathlib.Path(sys.argv[1]).glob("*/apps/*.png"):
    w, h = struct.unpack(">II", png.read_bytes()[16:24])
    sizes[png.parent.parent.name] = (w, h)
want = {f"{n}x{n}": (n, n) for n in (48, 64, 128, 256, 512)}
if sizes != want:
    print(sizes, file=sys.stderr)
    sys.exit(1)
PY
echo "installed game: ok"
