#!/usr/bin/env bash
# Fetches the real camera clip the frame-interpolation quality bench measures on (vtest.avi of
# Debian's opencv-doc) into the deps cache without installing the package, and prints its path.
# Needs the network and apt's package lists; not run by the tests.
set -euo pipefail
cache_root="${ZENTIQ_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zentiq-deps}"
out="$cache_root/bench-clips"
clip="$out/vtest.avi"
member=./usr/share/doc/opencv-doc/examples/data/vtest.avi
pin=45cddc9490be69345cbdab64ca583be65987e864ca408038e648db99e10516cf
if [[ ! -f "$clip" ]]; then
  mkdir -p "$out"
  work="$(mktemp -d "$out/.fetch.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get download opencv-doc >/dev/null)
  dpkg-deb --fsys-tarfile "$work"/opencv-doc_*.deb | tar -x -C "$work" "$member"
  echo "$pin  $work/$member" | sha256sum --check --strict --quiet
  mv "$work/$member" "$clip"
fi
echo "$clip"
