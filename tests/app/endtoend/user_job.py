#!/usr/bin/env python3
"""A new user's whole job with the real zentiq binary on a fresh account, after scripts/run's
set-up, by pointer and key events only: a clip with an odd height and audio added through the
open dialog (the models' details it opens closed with Escape), 2x with the fast model, a task
added and started, its row's percentage rising, the task stopped (out of "Stopping" within 5 s),
a second task run to its end, and the result in the default output folder checked with ffprobe
and a full decode. Nothing may throw out of a main-queue job on the way.

Usage: user_job.py APP SOURCE_ROOT BUILD_DIR   (under xvfb-run)
"""

import glob
import os
import sys
import time

from zentiq_session import Failure, decode_errors, probe, session_for_script
import user_steps as ui

RUNNING = {1, 2, 3, 4, 5, 11}  # queued, downloading, loading models, processing, partial file, stopping
FAILED, FINISHED = 7, 10
SOURCE_SIZE, RESULT_SIZE = (160, 91), (320, 182)
RATE = 10


def row_of(session, index=0):
    rows = ui.task_rows(session)
    return rows[index] if len(rows) > index else None


def popup_beside(session, title):
    """The pop-up button on the row of a panel's label."""
    def found():
        for label in session.find(text=title):
            middle = label["shown"]["y"] + label["shown"]["h"] // 2
            for popup in session.find(**{"class": "ZTOptionPopup"}):
                if popup["shown"]["y"] <= middle < popup["shown"]["y"] + popup["shown"]["h"]:
                    return popup
        return None
    return session.wait("the pop-up beside %s" % title, found, 30)


def choose_fast_2x(session):
    """The super-resolution panel's upscale and model pop-ups, through their lists."""
    session.choose(popup_beside(session, "Upscale"), "x2")
    session.wait("x2 chosen", lambda: popup_beside(session, "Upscale")["text"] == "x2", 10)
    # The fast model: the one whose networks are the converted VIDEO-MoDetail ones.
    session.choose(popup_beside(session, "AI Model"), "More Detail")
    session.wait("the fast model chosen", lambda: popup_beside(session, "AI Model")["text"] == "More Detail", 10)
    # The first change of model shows the models' details, which take the next click: closed.
    time.sleep(0.5)
    ui.close_model_details(session)


def start_current_task(session):
    button = session.wait_widget(30, name="singleExportButton", text="Export Current", enabled=True)
    session.click(button)


def watch_progress(session, rises_wanted=3, timeout=300):
    """Progress values of the first row while it runs; returns them once they rose often enough."""
    seen = []
    started = False  # the row waits to start (status 0) a moment after the click
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        row = row_of(session)
        if row:
            status, progress = row["roles"].get("2"), ui.row_progress(row)
            ui.expect(status != FAILED, "the task failed: %s" % row["text"])
            started = started or status in RUNNING
            if status == FINISHED or status not in RUNNING and started:
                break
            if progress is not None and (not seen or progress != seen[-1]):
                ui.expect(not seen or progress > seen[-1],
                          "the row's progress fell: %s after %s" % (progress, seen))
                seen.append(progress)
                if len(seen) > rises_wanted and 0 < seen[-1] < 1:
                    return seen
        time.sleep(0.05)
    raise Failure("the row's progress rose fewer than %d times before the end: %s" % (rises_wanted, seen))


def stop_and_time(session):
    button = session.wait_widget(10, name="singleExportButton", text="Stop Current", enabled=True)
    clicked = time.monotonic()
    session.click(button)

    def left_stopping():
        row = row_of(session)
        return row and row["roles"].get("2") not in RUNNING and "Stopping" not in row["text"]

    session.wait('the row out of "Stopping"', left_stopping, 5)
    return time.monotonic() - clicked


def check_result(path, seconds):
    info = probe(path)
    video = [s for s in info["streams"] if s["codec_type"] == "video"]
    audio = [s for s in info["streams"] if s["codec_type"] == "audio"]
    ui.expect(len(video) == 1 and len(audio) == 1, "one video and one audio stream: %s" % info)
    ui.expect((video[0]["width"], video[0]["height"]) == RESULT_SIZE, "size %sx%s" % (video[0]["width"], video[0]["height"]))
    ui.expect(int(video[0]["nb_read_frames"]) == int(seconds * RATE), "frames %s" % video[0]["nb_read_frames"])
    duration = float(info["format"]["duration"])
    ui.expect(abs(duration - seconds) <= 2.0 / RATE + 0.05, "duration %s" % duration)
    code, errors = decode_errors(path)
    ui.expect(code == 0 and not errors, "decoding: %s" % errors)


def main():
    session = session_for_script(sys.argv, model_details_seen=False)

    def steps():
        # Long enough for its progress to be seen rising and the task stopped before its end.
        first = session.clip("first.mp4", "%dx%d" % SOURCE_SIZE, 8, RATE)
        second = session.clip("second.mp4", "%dx%d" % SOURCE_SIZE, 1, RATE)

        session.start()
        ui.wait_until_up(session)
        ui.add_file_through_open_dialog(session, first)
        # A new user's first loading opens the models' details, which Escape closes.
        session.wait("the models' details after the first loading",
                     lambda: session.find(window="AI Model Information"), 15)
        ui.expect(ui.close_model_details(session), "the models' details did not close")
        ui.select_file(session, "first.mp4")
        choose_fast_2x(session)
        ui.add_task(session)
        start_current_task(session)
        print("progress seen: %s" % watch_progress(session), flush=True)
        print("stop took %.2f s" % stop_and_time(session), flush=True)

        ui.add_file_through_open_dialog(session, second)
        ui.expect(not session.find(window="AI Model Information"), "the second loading opened the models' details")
        ui.select_file(session, "second.mp4")
        ui.add_task(session)
        start_current_task(session)
        session.wait("the second task finished", lambda: (row_of(session) or {}).get("roles", {}).get("2") == FINISHED, 300)

        results = glob.glob(os.path.join(session.videos_folder, "*second*"))
        ui.expect(len(results) == 1, "one result of the second clip in %s: %s" % (session.videos_folder, results))
        check_result(results[0], 1.0)
        ui.expect("a job threw" not in session.log(), "a main-queue job threw:\n%s" % session.log()[-4000:])
        code = session.stop()
        ui.expect(code == 0, "exit code %s" % code)

    return session.run(steps, "the whole job passed")


if __name__ == "__main__":
    sys.exit(main())
