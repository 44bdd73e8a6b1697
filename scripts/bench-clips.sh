#!/usr/bin/env bash
# Fetches the real camera clips the frame-interpolation quality bench measures on into the deps
# cache, from Debian packages downloaded (not installed), each checked against its pinned SHA-256,
# and prints the folder:
#   opencv-doc:       vtest.avi (768x576, 10 fps, people walking), box.mp4 (640x480, 30 fps, a
#                     box moved by hand), cup.mp4 (640x480, about 27 fps, a cup moved by hand);
#   visp-images-data: cube.mpeg (384x288, 25 fps, a camera panning over a poster) and two image
#                     sequences of a moving camera, mire-2 (384x288, hand-held, a target and a
#                     street) and mbt-cube (640x480, a cube on a desk, a hand coming in), made
#                     into lossless FFV1 files at 25 fps (the sequences state no rate);
#   python-kivy-examples: cityCC0.mpg (720x405, 25 fps, office towers at night, the camera
#                     tilting: low light);
#   forensics-samples-files: a phone clip (1920x1080, 30 fps, a dog lying on a floor, its first
#                     six frames one picture);
#   pd-extendedview:  diver.mov (640x480, under water, bubbles), whose every third frame repeats
#                     the one before: made into a lossless FFV1 file of its own 16.7 frames a
#                     second, since a repeated frame would be restored by any method;
#   psychopy (sid):   jwpIntro.mp4 (640x480, 29.97 fps, a man talking to the camera);
#   kuttypy-gui (trixie): robot.mp4 (640x360, 24 fps, a robot arm on a desk, captions coming and
#                     going) and lasercut.mp4 (600x302, 30 fps, a laser cutter's head, sped up).
# The last two packages are not in bookworm: apt downloads them at their pinned version from the
# newer suites of the mirror this machine's apt already uses, through package lists of their own
# kept in the cache (the system's lists are left as they are), and a clip whose package version
# has since left the archive is skipped with a warning.
# Needs the network and apt's package lists; not run by the tests.
set -euo pipefail
cache_root="${ZENTIQ_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zentiq-deps}"
out="$cache_root/bench-clips"
export LC_ALL=C

# package (a name for apt, or name=version from a newer suite)  member (a file, a gzipped file, or a
# folder of frames)  name  pin (of the file, the unzipped file, or of the frames joined in name
# order)  [decimate3: drop each third frame]
clips=(
  "opencv-doc ./usr/share/doc/opencv-doc/examples/data/vtest.avi vtest.avi 45cddc9490be69345cbdab64ca583be65987e864ca408038e648db99e10516cf"
  "opencv-doc ./usr/share/doc/opencv-doc/opencv4/html/box.mp4.gz box.mp4 62b744b99403f899707c43398a3822441add6160379ab6dd6c12bde9e3075f8d"
  "opencv-doc ./usr/share/doc/opencv-doc/opencv4/html/cup.mp4.gz cup.mp4 37db9cee98f70b1458985a15ad2e5b0183e90e24c281b534afcf812e5986154f"
  "visp-images-data ./usr/share/visp-images-data/ViSP-images/video/cube.mpeg cube.mpeg c8ebad41ad428d5314188e686253afc76ea3ea2dd58cae5cf5ab6259b900836e"
  "visp-images-data ./usr/share/visp-images-data/ViSP-images/mire-2 mire-2.mkv 01dc629a9b1202d30ecb673d9115aa3252dc4c022dc41ed04d08d419dd8387f4"
  "visp-images-data ./usr/share/visp-images-data/ViSP-images/mbt/cube mbt-cube.mkv 5a630f1f2a339fd5a8d9897f82b5d971625c6607fe02efccbd4f2c5f6bdd388e"
  "python-kivy-examples ./usr/share/kivy-examples/widgets/cityCC0.mpg cityCC0.mpg fe129d341e5b1a174336b956bf16d2b215a506c4a07f6fa3351a1e9b58ca0279"
  "forensics-samples-files ./usr/share/forensics-samples/original-files/movie1/VID_20191220_170832.mp4 phone-dog.mp4 9b0710a436413f75cc3cd1c1048aa3c4d7c28f76f51ef6a25413d0018d22ec99"
  "pd-extendedview ./usr/share/doc/pd-extendedview/media/diver.mov diver.mkv 42cd4a53a0adc4819f5ceaa8edf2d090dc0e522881f219a7bd0193d2f93645e9 decimate3"
  "psychopy=2026.2.0+dfsg-1 ./usr/lib/python3/dist-packages/psychopy/demos/coder/stimuli/jwpIntro.mp4 talking.mp4 f0c7ef7c6bdcdb37f099fbaa001d8901c927d8135851bc2542b55b21490f433c"
  "kuttypy-gui=2.3-2 ./usr/share/kuttypy/docs/images/robot.mp4 robot-arm.mp4 4acd01bdf2dfc195bef896af1a009e15d0c369edd26292b6f0bd5ec6b1bb5086"
  "kuttypy-gui=2.3-2 ./usr/share/kuttypy/docs/images/lasercut.mp4 laser-cutter.mp4 8fa64f4729c45a9db5a6d368b9c4c552fb99ae40df8f85e1975a92329373f8ef"
)
# The newer suites' lists, fetched once, from the archive apt fetches this release's packages from.
newer_apt=()
newer_suites() {
  [[ ${#newer_apt[@]} -gt 0 ]] && return 0
  local dir="$cache_root/bench-clips-apt" uri archive
  uri="$(apt-get download --print-uris opencv-doc | head -n1 | cut -d"'" -f2)"
  archive="${uri%%/pool/*}"
  [[ -n "$archive" && "$archive" != "$uri" ]] || { echo "bench-clips: apt names no archive for opencv-doc" >&2; return 1; }
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
  printf 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
    "$archive" trixie "$archive" sid >"$dir/sources.list"
  newer_apt=(-o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" -o Dir::State::status=/dev/null)
  apt-get "${newer_apt[@]}" update >/dev/null || { newer_apt=(); return 1; }
}

mkdir -p "$out"
work="$(mktemp -d "$out/.fetch.XXXXXX")"
trap 'rm -rf "$work"' EXIT
for entry in "${clips[@]}"; do
  read -r package member name pin transform <<<"$entry"
  [[ -f "$out/$name" ]] && continue
  if [[ "$package" == *=* ]]; then
    base="${package%%=*}"
    deb=("$work"/"${base}"_*.deb)
    if [[ ! -f "${deb[0]}" ]]; then
      if ! newer_suites || ! (cd "$work" && apt-get "${newer_apt[@]}" download "$package" >/dev/null 2>&1); then
        echo "bench-clips: $name skipped: apt could not download $package" >&2
        continue
      fi
      deb=("$work"/"${base}"_*.deb)
    fi
  else
    deb=("$work"/"${package}"_*.deb)
    if [[ ! -f "${deb[0]}" ]]; then
      (cd "$work" && apt-get download "$package" >/dev/null)
      deb=("$work"/"${package}"_*.deb)
    fi
  fi
  dpkg-deb --fsys-tarfile "${deb[0]}" | tar -x -C "$work" "$member"
  source="$work/$member"
  if [[ -d "$source" ]]; then
    frames=("$source"/*.pgm)
    actual="$(cat "${frames[@]}" | sha256sum | cut -d' ' -f1)"
    [[ "$actual" == "$pin" ]] || { echo "bench-clips: the frames of $member do not match their pin" >&2; exit 1; }
    # The frames in name order, whatever their numbering.
    ffmpeg -nostdin -v error -y -framerate 25 -pattern_type glob -i "$source/*.pgm" -c:v ffv1 "$work/$name"
  else
    if [[ "$member" == *.gz ]]; then
      gunzip -c "$source" >"$work/$name"
    else
      mv "$source" "$work/$name"
    fi
    echo "$pin  $work/$name" | sha256sum --check --strict --quiet
    if [[ "${transform:-}" == decimate3 ]]; then
      ffmpeg -nostdin -v error -y -i "$work/$name" -vf decimate=cycle=3 -r 50/3 -an -c:v ffv1 "$work/decimated.mkv"
      mv "$work/decimated.mkv" "$work/$name"
    fi
  fi
  mv "$work/$name" "$out/$name"
done
echo "$out"
