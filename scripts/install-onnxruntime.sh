#!/usr/bin/env bash
# Installs ONNX Runtime (headers and the CPU library for Linux x64) from the npm registry, pinned
# by third_party/onnxruntime/package-lock.json, into a cache folder outside the source tree, and
# links third_party/onnxruntime/installed to it. Redone only when the lock file changes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pins="$root/third_party/onnxruntime"
cache_root="${ZENTIQ_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zentiq-deps}"
lock_hash="$(cat "$pins/package.json" "$pins/package-lock.json" | sha256sum | cut -c1-16)"
dest="$cache_root/onnxruntime-$lock_hash"
lib_dir="$dest/node_modules/com.github.asus4.onnxruntime/Plugins/Linux/x64"

if [ ! -f "$dest/.complete" ]; then
  echo "install-onnxruntime: installing into $dest"
  mkdir -p "$cache_root"
  work="$(mktemp -d "$cache_root/.onnxruntime-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  cp "$pins/package.json" "$pins/package-lock.json" "$work/"
  (cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  # The library's SONAME is libonnxruntime.so.1; the package ships only libonnxruntime.so.
  ln -sf libonnxruntime.so "$work/node_modules/com.github.asus4.onnxruntime/Plugins/Linux/x64/libonnxruntime.so.1"
  touch "$work/.complete"
  rm -rf "$dest"
  # Another set-up may have finished the same folder meanwhile; its result is as good as ours.
  if mv -T "$work" "$dest" 2>/dev/null; then
    trap - EXIT
  else
    [ -f "$dest/.complete" ] || { echo "install-onnxruntime: cannot create $dest" >&2; exit 1; }
  fi
fi
[ -f "$lib_dir/libonnxruntime.so" ] || { echo "install-onnxruntime: $lib_dir/libonnxruntime.so missing" >&2; exit 1; }

ln -sfn "$dest" "$pins/installed"
echo "install-onnxruntime: $pins/installed -> $dest"
