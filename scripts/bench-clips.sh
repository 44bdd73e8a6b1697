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
# The last two packages are not in bookworm: they come from the archive's pool by their path, and
# a clip whose package has since left it is skipped with a warning.
# Needs the network and apt's package lists; not run by the tests.
set -euo pipefail
cache_root="${ZENTIQ_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zentiq-deps}"
out="$cache_root/bench-clips"
export LC_ALL=C

# package (a name for apt, or a path in the archive's pool)  member (a file, a gzipped file, or a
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
  "pool/main/p/psychopy/psychopy_2026.2.0+dfsg-1_all.deb ./usr/lib/python3/dist-packages/psychopy/demos/coder/stimuli/jwpIntro.mp4 talking.mp4 f0c7ef7c6bdcdb37f099fbaa001d8901c927d8135851bc2542b55b21490f433c"
  "pool/main/k/kuttypy/kuttypy-gui_2.3-2_all.deb ./usr/share/kuttypy/docs/images/robot.mp4 robot-arm.mp4 4acd01bdf2dfc195bef896af1a009e15d0c369edd26292b6f0bd5ec6b1bb5086"
  "pool/main/k/kuttypy/kuttypy-gui_2.3-2_all.deb ./usr/share/kuttypy/docs/images/lasercut.mp4 laser-cutter.mp4 8fa64f4729c45a9db5a6d368b9c4c552fb99ae40df8f85e1975a92329373f8ef"
)
mirror="${ZENTIQ_DEBIAN_MIRROR:-https://deb.debian.org/debian}"

mkdir -p "$out"
work="$(mktemp -d "$out/.fetch.XXXXXX")"
trap 'rm -rf "$work"' EXIT
for entry in "${clips[@]}"; do
  read -r package member name pin transform <<<"$entry"
  [[ -f "$out/$name" ]] && continue
  if [[ "$package" == pool/* ]]; then
    deb=("$work/${package##*/}")
    if [[ ! -f "${deb[0]}" ]]; then
      if ! /usr/bin/python3 -c 'import sys, urllib.request; urllib.request.urlretrieve(sys.argv[1], sys.argv[2])' \
        "$mirror/$package" "${deb[0]}.part" 2>/dev/null; then
        echo "bench-clips: $name skipped: $mirror/$package could not be fetched" >&2
        rm -f "${deb[0]}.part"
        continue
      fi
      mv "${deb[0]}.part" "${deb[0]}"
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
