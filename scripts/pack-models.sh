#!/usr/bin/env bash
# Packs the shipped models (resources/TempModels) as resource packages with this installation's key,
# family by family, writes each family's catalogue with its update information and an empty server
# list, and links resources/config and resources/models (and resources/interpolation, the
# interpolation family's packages) to the result. The key file
# ($XDG_CONFIG_HOME/Zentiq/package.key, or ZENTIQ_PACKAGE_KEY_FILE) is made once when missing.
# Needs a configured build folder (argument; default build/test): the packer is built there. The
# packer runs each model on the project's ONNX Runtime before it packs it and refuses one that does
# not do what its family promises: that check needs a build, which scripts/install-models.sh, run
# before any build, has not, so it is made here (and by CTest, on resources/TempModels).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/test}"
cache_root="${ZENTIQ_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zentiq-deps}"

[ -d "$root/resources/TempModels" ] || bash "$root/scripts/install-models.sh"
# One packed folder per set of models and key file, so that checkouts of other versions, or
# accounts with keys of their own, do not pack over each other's packages.
case "${XDG_CONFIG_HOME:-}" in
  /*) key_file="$XDG_CONFIG_HOME/Zentiq/package.key" ;;
  *) key_file="${HOME:-}/.config/Zentiq/package.key" ;;
esac
key_file="${ZENTIQ_PACKAGE_KEY_FILE:-$key_file}"
key_id="$(printf '%s' "$key_file" | sha256sum | cut -c1-8)"
dest="$cache_root/packed-$(basename "$(readlink -f "$root/resources/TempModels")")-$key_id"
mkdir -p "$dest"
# Set-ups running at once (tests side by side, another checkout with the same key) would pack into
# one folder together and leave packages that do not match their catalogue: one at a time.
exec 9>"$dest/.lock"
flock 9
cmake --build "$build" --target zentiq_pack_models >/dev/null
# The packer of a ThreadSanitizer tree runs its models as that tree's tests do: with its options
# (CMakeLists.txt) and through the check of its race reports. A test that runs this script gave
# the options its own check reads.
packer=("$build/tools/zentiq_pack_models")
if [ -z "${TSAN_OPTIONS+set}" ] && grep -qsx 'ZENTIQ_TSAN:BOOL=ON' "$build/CMakeCache.txt"; then
  export TSAN_OPTIONS="second_deadlock_stack=1:history_size=7:die_after_fork=0:suppressions=$root/tests/sanitize/tsan.supp"
  packer=(bash "$root/tests/sanitize/race-reports.sh" "${packer[@]}")
fi
"${packer[@]}" "$root/resources/TempModels/" "$dest"
ln -sfn "$dest/config" "$root/resources/config"
ln -sfn "$dest/models" "$root/resources/models"
ln -sfn "$dest/interpolation" "$root/resources/interpolation"
# The HDR family's catalogue and packages: resources/model/InverseToneMapping links to them, while
# resources/model stays a folder of its own (denoise archives may be dropped beside).
hdr_link="$root/resources/model/InverseToneMapping"
if [ -e "$hdr_link" ] && [ ! -L "$hdr_link" ]; then
  echo "pack-models: $hdr_link is not a link; move it aside" >&2
  exit 1
fi
mkdir -p "$root/resources/model"
ln -sfn "$dest/model/InverseToneMapping" "$hdr_link"
echo "pack-models: resources/config, resources/models, resources/interpolation and resources/model/InverseToneMapping -> $dest"
