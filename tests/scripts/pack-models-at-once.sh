#!/usr/bin/env bash
# Three set-ups at once on a fresh account: each packs the shipped models with the account's key
# into one shared packed folder; afterwards every package there matches its catalogue and opens
# with the key. The script runs from a copy of the checkout's layout in a temporary folder, with a
# few of the shipped models, its own deps cache and key file: the checkout's links are never
# pointed at a folder that goes away with the test.
#
#   pack-models-at-once.sh <source root> <build folder> <checker>
set -euo pipefail
source_root="$1" build="$2" checker="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/pack-models-at-once-XXXXXX")"
trap 'rm -rf "$work"' EXIT

root="$work/checkout"
mkdir -p "$root/scripts" "$root/resources/TempModels" "$root/tests/sanitize"
cp "$source_root/scripts/pack-models.sh" "$root/scripts/"
# A sanitized tree's packer reads its suppressions from the checkout it runs from.
cp "$source_root"/tests/sanitize/*.supp "$root/tests/sanitize/"
models="$source_root/resources/TempModels"
for name in VIDEO-MoDetail_x2 flownet itm-neutral itm-bright itm-graded; do
  [ -f "$models/$name.onnx" ] || { echo "no $models/$name.onnx (scripts/install-models.sh)" >&2; exit 1; }
  cp "$models/$name.onnx" "$root/resources/TempModels/"
done

export ZENTIQ_DEPS_CACHE="$work/cache"
export ZENTIQ_PACKAGE_KEY_FILE="$work/config/Zentiq/package.key"
pids=()
for run in 1 2 3; do
  bash "$root/scripts/pack-models.sh" "$build" >"$work/run-$run.log" 2>&1 &
  pids+=($!)
done
failed=0
for run in 1 2 3; do
  if ! wait "${pids[$((run - 1))]}"; then
    echo "set-up $run failed:" >&2
    cat "$work/run-$run.log" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1

packed=("$ZENTIQ_DEPS_CACHE"/packed-*)
[ "${#packed[@]}" = 1 ] && [ -d "${packed[0]}" ] || { echo "not one packed folder: ${packed[*]}" >&2; exit 1; }
for link in config models interpolation model/InverseToneMapping; do
  [ "$(readlink "$root/resources/$link")" = "${packed[0]}/$link" ] || { echo "resources/$link does not lead to the packed folder" >&2; exit 1; }
done
"$checker" "${packed[0]}"

# A package taken away from the packed folder since (an SDR-to-HDR model, which the application
# reads from there) is packed again by the next set-up, not passed over as up to date.
rm "${packed[0]}/model/InverseToneMapping/itm-bright"
bash "$root/scripts/pack-models.sh" "$build" >"$work/run-again.log" 2>&1 || { cat "$work/run-again.log" >&2; exit 1; }
[ -f "${packed[0]}/model/InverseToneMapping/itm-bright" ] || {
  echo "a package taken away was not packed again:" >&2
  cat "$work/run-again.log" >&2
  exit 1
}
"$checker" "${packed[0]}"
