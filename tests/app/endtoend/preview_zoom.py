#!/usr/bin/env python3
"""The preview's zoom presets and its super-resolution switch, used as a new user does on a fresh
account with pointer events only, and checked on the screen's own pixels (grabbed from the X
server with ffmpeg's x11grab, not asked of the window):
- a freshly added 320 x 180 clip, super-resolution switched off with its panel's check box: the
  picture comes back at its own size, centred, with nothing left of the 2x picture nor of what
  lay under the "Generate Preview" box;
- the zoom pop-up's 100%, 50%, 150%, Fit and 200%, twice, the second time with a pause of 3 s
  after each: each time the picture shows at the preset's size (zoom x 320 px wide; Fit fills the
  view) and the label reads the preset;
- the same presets with super-resolution on (a 640 x 360 output), then the switch turned off on
  that clip at 100%.
The clip is blue with a yellow mark in its top left corner, so the picture's size, place and way
up are measured on the grab.

Usage: preview_zoom.py APP SOURCE_ROOT BUILD_DIR   (under xvfb-run)
"""

import os
import subprocess
import sys
import time

from zentiq_session import Failure, session_for_script
import user_steps as ui

SOURCE = (320, 180)
MARK = (40, 30)  # the yellow mark's size in the clip, at its top left corner
PRESETS = ["100%", "50%", "150%", "Fit", "200%"]
SCALES = {"100%": 1.0, "50%": 0.5, "150%": 1.5, "200%": 2.0}


def make_marked_clip(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=blue:s=%dx%d:d=4:r=10,drawbox=x=0:y=0:w=%d:h=%d:c=yellow:t=fill" %
                    (SOURCE + MARK), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast", path],
                   check=True)


class Grab:
    """One picture of the whole X screen, as RGB bytes."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def kind(self, x, y):
        """'Y' on the yellow mark, 'B' on the blue picture, None elsewhere (the dark ground, the
        controls). The processed side may be drawn at half strength over the dark ground."""
        i = (y * self.width + x) * 3
        r, g, b = self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]
        if r > 90 and g > 90 and b < 70:
            return "Y"
        if b > 90 and r < 70 and g < 70:
            return "B"
        return None


class Screen:
    """Grabs of the X server's screen (what the user sees, not what the window would paint)."""

    def __init__(self, session, failures_folder):
        self.session = session
        self.failures = failures_folder
        self.shots = 0

    def grab(self):
        ppm = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "x11grab", "-draw_mouse", "0",
                              "-i", os.environ["DISPLAY"], "-frames:v", "1", "-f", "image2pipe", "-c:v", "ppm", "-"],
                             check=True, capture_output=True, env=self.session.env).stdout
        # P6, width, height, maximum, then the pixels.
        fields = ppm.split(maxsplit=4)
        width, height = int(fields[1]), int(fields[2])
        return Grab(width, height, fields[4][:width * height * 3])

    def keep(self, grab, name):
        """A failing grab kept beside the build for a look; its path."""
        os.makedirs(self.failures, exist_ok=True)
        self.shots += 1
        path = os.path.join(self.failures, "%02d-%s.png" % (self.shots, name))
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                        "-s", "%dx%d" % (grab.width, grab.height), "-i", "-", path], input=grab.pixels, check=True)
        return path


def shown(session, **want):
    found = session.find(**want)
    return found[0]["shown"] if found and found[0]["shown"]["w"] > 0 else None


def zoom_label(session):
    control = shown(session, name="VEScaleController")
    if not control:
        return None
    for label in session.find(**{"class": "QLabel"}):
        if (control["x"] <= label["x"] < control["x"] + control["w"] and
                control["y"] <= label["y"] < control["y"] + control["h"]):
            return label["text"]
    return None


def inside(x, y, rect):
    x0, y0, w, h = rect
    return x0 <= x < x0 + w and y0 <= y < y0 + h


def grown(rect, by):
    return (rect[0] - by, rect[1] - by, rect[2] + 2 * by, rect[3] + 2 * by)


def near_edge(x, y, rect, band):
    return inside(x, y, grown(rect, band)) and not inside(x, y, grown(rect, -band))


def run_along(grab, points):
    """The first and last of the points that lie on the picture, or None."""
    on = [p for p in points if grab.kind(*p)]
    return (on[0], on[-1]) if on else None


def picture_problem(session, grab, output, scale):
    """What is wrong with the preview on the grab, or None: the picture of the output size (w, h)
    at scale, centred in the view, its mark at its top left, and nothing of a picture elsewhere.
    The zoom control, the inference box while it shows and the split line are left out."""
    view = shown(session, name="GLSDRView")
    if not view:
        return "no preview view"
    vx, vy, vw, vh = view["x"], view["y"], view["w"], view["h"]
    width, height = output[0] * scale, output[1] * scale
    picture = (vx + (vw - width) / 2, vy + (vh - height) / 2, width, height)
    mark = (picture[0], picture[1], width * MARK[0] / SOURCE[0], height * MARK[1] / SOURCE[1])
    seen = (max(picture[0], vx), max(picture[1], vy), min(width, vw), min(height, vh))

    # One pixel of the clip, on screen: the painter's scaling lets an edge reach about that far.
    texel = scale * output[0] / SOURCE[0]

    # Its size across the middle (the split line lies inside it) and down a quarter of its width:
    # within two pixels and that edge.
    middle = round(seen[1] + seen[3] / 2)
    across = run_along(grab, [(x, middle) for x in range(vx, vx + vw)])
    column = round(seen[0] + seen[2] / 4)
    down = run_along(grab, [(column, y) for y in range(vy, vy + vh)])
    measured = (across[1][0] - across[0][0] + 1 if across else 0, down[1][1] - down[0][1] + 1 if down else 0)
    if abs(measured[0] - seen[2]) > 2 + texel or abs(measured[1] - seen[3]) > 2 + texel:
        return "the picture shows %dx%d on screen, not %dx%d" % (measured + (round(seen[2]), round(seen[3])))

    # Nothing of a picture outside it, all of it inside, the mark in its corner: every second
    # pixel, away from edges that scaling and the clip's halved colour resolution soften.
    band = 2 + 2 * texel
    left_out = [(vx + vw / 2 - 14, vy, 28, vh)]  # the split line and its handle
    for name in ("VEScaleController", "inferenceTipVC"):
        over = shown(session, name=name)
        if over:
            left_out.append(grown((over["x"], over["y"], over["w"], over["h"]), 8))
    stray = missing = wrong_mark = 0
    for y in range(vy, vy + vh, 2):
        for x in range(vx, vx + vw, 2):
            if near_edge(x, y, picture, band) or near_edge(x, y, mark, band) or \
                    any(inside(x, y, rect) for rect in left_out):
                continue
            kind = grab.kind(x, y)
            if not inside(x, y, picture):
                stray += kind is not None
            elif kind is None:
                missing += 1
            else:
                wrong_mark += (kind == "Y") != inside(x, y, mark)
    if stray + missing + wrong_mark <= 10:
        return None
    return ("the %dx%d picture at (%d, %d) of the %dx%d view is not what shows: %d sampled picture pixels outside "
            "it, %d missing inside, %d of the mark wrong" %
            (round(width), round(height), round(picture[0]), round(picture[1]), vw, vh, stray, missing, wrong_mark))


class Preview:
    def __init__(self, session, screen):
        self.session = session
        self.screen = screen
        self.output = SOURCE

    def expect(self, what, scale, label, timeout=10):
        """Waits until the screen shows the picture at scale and the control reads label (None: any
        label, then the scale is the fit); fails with the last grab kept."""
        problem = "nothing grabbed"
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            grab = self.screen.grab()
            view = shown(self.session, name="GLSDRView")
            wanted = scale
            if scale is None and view:
                wanted = min(view["w"] / self.output[0], view["h"] / self.output[1])
            reads = zoom_label(self.session)
            if label is not None and reads != label:
                problem = "the zoom control reads %s" % reads
            elif label is None and not (reads and reads.endswith("%") and reads[:-1].isdigit() and
                                        abs(int(reads[:-1]) - wanted * 100) <= 1):
                problem = "the zoom control reads %s at Fit %.3f" % (reads, wanted)
            else:
                problem = picture_problem(self.session, grab, self.output, wanted)
                if not problem:
                    return
            time.sleep(0.2)
        raise Failure("%s: %s (grab: %s)" % (what, problem, self.screen.keep(grab, what.replace(" ", "-"))))

    def choose(self, preset):
        """Opens the zoom pop-up with its pull-down button and clicks a preset; a click lost while
        the pop-up opens or closes is made again (a preset taken twice is the same preset)."""
        def button():
            return next(iter(self.session.find(text=preset, **{"class": "MouseOverButton"})), None)

        control = self.session.wait_widget(name="VEScaleController")
        arrow = self.session.wait("the zoom control's pull-down button", lambda: next(
            (w for w in self.session.find(text="\u25be") if control["x"] <= w["x"] < control["x"] + control["w"]), None))
        for attempt in range(3):
            if not button():
                self.session.click(arrow)
                try:
                    self.session.wait("the %s button of the zoom pop-up" % preset, button, 5)
                except Failure:
                    continue
            # A click right after the pop-up opened can land before it takes input.
            time.sleep(0.3)
            self.session.click(button())
            try:
                self.session.wait("the zoom pop-up closed", lambda: not button(), 5)
                return
            except Failure:
                continue
        raise Failure("the zoom pop-up's %s could not be clicked" % preset)

    def presets(self, run, pause=0.0):
        for preset in PRESETS:
            self.choose(preset)
            what = "%s %s" % (run, preset)
            scale, label = (None, None) if preset == "Fit" else (SCALES[preset], preset)
            self.expect(what, scale, label)
            if pause:
                # Whatever renders late must not change the picture.
                time.sleep(pause)
                self.expect(what + " after a pause", scale, label, timeout=0.5)


def switch_super_resolution(session):
    check = session.wait_widget(name="superResolutionEnableCheck", enabled=True)
    session.click(check)


def add_clip(session, path):
    ui.add_file_through_open_dialog(session, path)
    ui.select_file(session, os.path.basename(path))


def main(argv):
    session = session_for_script(argv)
    screen = Screen(session, os.path.join(argv[3], "Testing", "preview_zoom"))
    preview = Preview(session, screen)

    def steps():
        first = os.path.join(session.home, "media", "first.mp4")
        second = os.path.join(session.home, "media", "second.mp4")
        make_marked_clip(first)
        make_marked_clip(second)
        session.start()
        ui.wait_until_up(session)

        # A fresh clip starts with super-resolution on: its 2x picture at 100%, and the box
        # that offers to generate the preview.
        add_clip(session, first)
        session.wait_widget(name="inferenceTipVC")
        preview.output = (SOURCE[0] * 2, SOURCE[1] * 2)
        preview.expect("the fresh clip", 1.0, "100%")
        switch_super_resolution(session)
        preview.output = SOURCE
        session.wait("the inference box hidden", lambda: not shown(session, name="inferenceTipVC"), 10)
        preview.expect("super-resolution switched off", 1.0, "100%")

        preview.presets("off")
        preview.presets("off, with pauses", pause=3.0)

        add_clip(session, second)
        session.wait_widget(name="inferenceTipVC")
        preview.output = (SOURCE[0] * 2, SOURCE[1] * 2)
        preview.expect("the second fresh clip", 1.0, "100%")
        preview.presets("on")
        preview.choose("100%")
        preview.expect("on, back at 100%", 1.0, "100%")
        switch_super_resolution(session)
        preview.output = SOURCE
        session.wait("the inference box hidden", lambda: not shown(session, name="inferenceTipVC"), 10)
        preview.expect("super-resolution switched off after zooming", 1.0, "100%")

    return session.run(steps, "preview zoom: every preset and the switch show the right picture")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
