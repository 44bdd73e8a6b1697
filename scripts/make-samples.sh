#!/usr/bin/env bash
# Makes the six sample pictures the library offers at first start (resources/samples), from
# FFmpeg's generated sources: nothing taken from elsewhere. Run again only to change them; the
# pictures are committed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/resources/samples"
mkdir -p "$out"
one() {  # name, lavfi source graph, extra output options
  # shellcheck disable=SC2086
  ffmpeg -v error -y -f lavfi -i "$2" -frames:v 1 ${3:-} "$out/$1"
}
one 0010.png "mandelbrot=size=640x360:start_x=-0.75:start_y=0:start_scale=2.2:end_scale=2.2:maxiter=256:rate=1,format=rgb24"
one 0011.png "gradients=size=640x360:c0=0x1f3b73:c1=0xf2a541:c2=0x3fa34d:c3=0xc8385a:nb_colors=4:seed=7:x0=0:y0=0:x1=639:y1=359,format=rgb24"
one 0012.jpg "testsrc2=size=640x360:rate=1" "-q:v 3"
one 0013.png "life=size=160x90:mold=10:life_color=0x3fa3ff:death_color=0x202030:mold_color=0x803050:seed=11:rate=25,select=eq(n\\,40),scale=640:360:flags=neighbor,format=rgb24"
one 0014.jpg "smptehdbars=size=640x360:rate=1" "-q:v 3"
one 0015.jpg "cellauto=size=160x90:rule=30:pattern=1:start_full=1:rate=1,scale=640:360:flags=neighbor,format=yuv420p" "-q:v 4"
ls -l "$out"
