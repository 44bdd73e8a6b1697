#!/usr/bin/env python3
"""The real zentiq binary on a fresh account: a plain AV1 conversion started with "Export Current",
stopped past its first restart point and resumed; SIGTERM while the resumed export runs must end
the process as fast as a quit during the first run does (code 0, the run log's last line, no
fault). Started again, the restored task resumes to its end: the file is AV1 with every frame and
decodes cleanly. A resumed AV1 export once hung in its encoder's release, and with it the stop,
the quit and every later resume.

Usage: quit_during_av1_resume.py APP SOURCE_ROOT BUILD_DIR   (under xvfb-run)
"""

import glob
import os
import re
import signal
import subprocess
import sys
import time

from zentiq_session import Failure, decode_errors, probe, session_for_script
import user_steps as ui

PROCESSING, STOPPED, FINISHED = 4, 6, 10
RATE, SECONDS = 25, 40
FAULTS = re.compile(r"a job threw|AddressSanitizer|LeakSanitizer|runtime error:|Segmentation fault")
# A quit during an export takes a second or two; a quit that waited on the encoder's stop wait
# (20 s) or for ever does not make it.
QUIT_SECONDS = 10


def row(session):
    rows = ui.task_rows(session)
    return rows[0] if rows else None


def status(session):
    r = row(session)
    return r["roles"].get("2") if r else None


def progress(session):
    r = row(session)
    return (ui.row_progress(r) or 0) if r else 0


def combo_beside(session, title):
    def found():
        for label in session.find(text=title):
            middle = label["shown"]["y"] + label["shown"]["h"] // 2
            for combo in session.find(**{"class": "QComboBox"}):
                if combo["shown"]["y"] <= middle < combo["shown"]["y"] + combo["shown"]["h"]:
                    return combo
        return None
    return session.wait("the list beside %s" % title, found, 30)


def export_button(session, text):
    return session.wait_widget(30, name="singleExportButton", text=text, enabled=True)


def quit_and_time(session, what):
    started = time.monotonic()
    code = session.stop(signal.SIGTERM, timeout=60)
    seconds = time.monotonic() - started
    log = session.log()
    fault = FAULTS.search(log)
    ui.expect(code == 0, "%s: exit code %s\n%s" % (what, code, log[-4000:]))
    ui.expect(fault is None, "%s: %s\n%s" % (what, fault and fault.group(0), log[-6000:]))
    ui.expect(session.current_log().rstrip().endswith("Zentiq quits"),
              "%s: the run log does not end with its last line\n%s" % (what, session.current_log()[-2000:]))
    print("%s: quit in %.1f s" % (what, seconds), flush=True)
    return seconds


def start_plain_av1(session, clip):
    session.start()
    ui.wait_until_up(session)
    ui.add_file_through_open_dialog(session, clip)
    ui.close_model_details(session)
    ui.select_file(session, os.path.basename(clip))
    # A plain conversion: a new user's super-resolution (x2) turned off with its panel's check,
    # after which the preview's output size is the clip's.
    plain = "%d FPS    320 ×  180" % RATE
    session.wait("the x2 output size", lambda: session.find(text_contains="640 ×  360"), 30)
    session.click(session.wait_widget(30, name="superResolutionEnableCheck"))
    session.wait("the clip's own output size", lambda: session.find(text=plain), 10)
    session.choose(combo_beside(session, "Video Codec"), "AV1")
    session.wait("AV1 chosen", lambda: combo_beside(session, "Video Codec")["text"] == "AV1", 10)
    session.click(export_button(session, "Export Current"))


def main():
    session = session_for_script(sys.argv)

    def steps():
        clip = session.clip("long.mp4", "320x180", SECONDS, RATE)

        # The quit's usual time: during the first run of the same export.
        start_plain_av1(session, clip)
        session.wait("the first run's progress", lambda: status(session) == PROCESSING and progress(session) > 0.05, 120)
        usual = quit_and_time(session, "quit during the first run")
        shutil_rmtree_results(session)

        # Past the first restart point (5 s of 40), so that the stop keeps a part; then resumed.
        session.start()
        ui.wait_until_up(session)
        session.wait("the restored task", lambda: row(session) is not None, 60)
        ui.select_file(session, os.path.basename(clip))
        session.click(export_button(session, "Export Current"))
        session.wait("the run past 25 %", lambda: status(session) == PROCESSING and progress(session) > 0.25, 180)
        session.click(export_button(session, "Stop Current"))
        session.wait("the stopped row", lambda: status(session) == STOPPED, 30)
        kept = progress(session)
        print("stopped with %.0f %% kept" % (100 * kept), flush=True)
        session.click(export_button(session, "Export Current"))
        session.wait("the resumed run", lambda: status(session) == PROCESSING, 30)
        time.sleep(1.0)
        ui.expect(status(session) == PROCESSING, "the resumed run ended within a second: %s" % row(session))
        resumed = quit_and_time(session, "quit during the resumed run")
        ui.expect(resumed <= max(QUIT_SECONDS, 3 * usual),
                  "the quit during the resumed run took %.1f s, during the first %.1f s" % (resumed, usual))

        # Started again: the task resumes to its end.
        session.start()
        ui.wait_until_up(session)
        session.wait("the restored task", lambda: row(session) is not None, 60)
        ui.select_file(session, os.path.basename(clip))
        session.click(export_button(session, "Export Current"))
        session.wait("the task finished", lambda: status(session) == FINISHED, 300)
        results = glob.glob(os.path.join(session.videos_folder, "*long*"))
        ui.expect(len(results) == 1, "one result in %s: %s" % (session.videos_folder, results))
        info = probe(results[0])
        video = [s for s in info["streams"] if s["codec_type"] == "video"]
        ui.expect(len(video) == 1 and int(video[0]["nb_read_frames"]) == RATE * SECONDS,
                  "every frame: %s" % info)
        out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name",
                              "-of", "csv=p=0", results[0]], capture_output=True, text=True).stdout.strip()
        ui.expect(out == "av1", "codec %s" % out)
        code, errors = decode_errors(results[0])
        ui.expect(code == 0 and not errors, "decoding: %s" % errors)
        quit_and_time(session, "quit after the end")

    return session.run(steps, "a quit during a resumed AV1 export ends at once, and the task resumes to its end")


def shutil_rmtree_results(session):
    """Nothing of the first run's output is looked at."""
    for path in glob.glob(os.path.join(session.videos_folder, "*")):
        if os.path.isfile(path):
            os.remove(path)


if __name__ == "__main__":
    sys.exit(main())
