#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the application need, and the
# extra packages named as arguments (scripts/fuzz adds its toolchain).
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # a fast linker for the some fifty executables that link the whole engine
  mold
  # tests and benchmarks; pointer and key events for the tests that drive the application
  libgtest-dev libgmock-dev libbenchmark-dev xdotool
  # JSON, ids, digests and base64; CRC-32
  rapidjson-dev uuid-dev libssl-dev zlib1g-dev
  # model packages: xz streams (the tool checks them in tests)
  liblzma-dev xz-utils
  # colour profiles
  liblcms2-dev
  # media: FFmpeg libraries and the tool that makes test fixtures; images
  ffmpeg libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libavfilter-dev libopencv-dev
  # ICC profiles of still images; character sets of text subtitles
  libexiv2-dev libuchardet-dev
  # the media information window: MediaInfoLib's runtime only, called through its C interface
  # (the -dev package needs the GnuTLS libcurl headers, which conflict with the OpenSSL ones)
  libmediainfo0v5
  # GL on EGL without a display (Mesa's surfaceless platform), loaded through libepoxy
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libepoxy-dev
  # the painter's matrices
  libglm-dev
  # linear algebra (Bezier segments)
  libeigen3-dev
  # tests build tiny ONNX models; the model converter
  python3-onnx python3-numpy
  # audio: conversion, tempo, the noise suppressor stand-in, output device and its monitor
  libswresample-dev libsoundtouch-dev libspeexdsp-dev librtaudio-dev libpulse-dev
  # DeepFilterNet: model archives, their configuration, FFT, streaming rewrite of the networks
  libarchive-dev libinih-dev libkissfft-dev libonnx-dev libprotobuf-dev
  # the audio output integration test runs its own sound server
  pulseaudio pulseaudio-utils
  # 2D drawing of the on-screen controls and the text effects; Lottie stickers
  libcairo2-dev librlottie-dev
  # colour: OpenColorIO (LUT files of every format it reads) and what its headers need
  libopencolorio-dev liblcms2-dev libyaml-cpp-dev libpystring-dev
  # the encoder tests read animated WebP with libwebp's own decoder
  libwebp-dev
  # fonts of the text engine: FreeType, fontconfig, and the fonts the tests read (Latin and Arabic;
  # a two-face CJK collection with Chinese family names)
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-wqy-microhei
  # the application: Qt 6 Widgets and Qt Test, the offscreen and X11 platforms, a virtual X server
  # for the UI tests that draw with GL, SVG pictures through librsvg
  qt6-base-dev qt6-qpa-plugins xvfb xauth librsvg2-dev
  # the screen's colour profile, read from the X root window
  libxcb1-dev
  # the controls' named icons (SVG through Qt SVG)
  qt6-svg-dev
  # model downloads (TLS verified) and the proxy password in the user's keyring; the keyring tests
  # run their own Secret Service on a private session bus
  libcurl4-openssl-dev ca-certificates libsecret-1-dev dbus-daemon gnome-keyring
  # text shaping
  libharfbuzz-dev
  # OpenCL for OpenCV's transparent API: pocl's CPU device behind the ICD loader
  pocl-opencl-icd ocl-icd-opencl-dev opencl-headers
)
# ONNX Runtime comes from the npm registry; a machine whose Node.js already brings npm keeps it.
command -v npm >/dev/null 2>&1 || packages+=(npm)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
else
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

bash "$(dirname "${BASH_SOURCE[0]}")/install-onnxruntime.sh"
bash "$(dirname "${BASH_SOURCE[0]}")/install-models.sh"
