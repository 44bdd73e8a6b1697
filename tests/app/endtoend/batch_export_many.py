#!/usr/bin/env python3
"""Batch Export over a large folder with the real zentiq binary on a fresh account: a folder of
COUNT short clips with sound (320x180, 2 s) typed into the open dialog, then Batch Export, which
makes COUNT tasks at once. The process must live through the first task's model load and frames
while the new rows' thumbnails are made, show every task, and quit with code 0.

Usage: batch_export_many.py APP SOURCE_ROOT BUILD_DIR [COUNT]   (under xvfb-run)
"""

import os
import shutil
import sys
import time

from zentiq_session import make_clip, session_for_script
import user_steps as ui

RUNNING = {1, 2, 3, 4, 5, 11}  # queued, downloading, loading models, processing, partial file, stopping
FINISHED = 10


def make_folder(session, count):
    """count copies of one clip in a folder of their own: making each afresh would take minutes."""
    folder = os.path.join(session.home, "media", "clips")
    os.makedirs(folder)
    first = os.path.join(folder, "clip0000.mp4")
    make_clip(first, "320x180", 2)
    for n in range(1, count):
        shutil.copyfile(first, os.path.join(folder, "clip%04d.mp4" % n))
    return folder


def any_progress(session):
    for row in ui.task_rows(session):
        status, progress = row["roles"].get("2"), ui.row_progress(row)
        if status == FINISHED or (status in RUNNING and progress is not None and progress > 0):
            return True
    return False


def main():
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    session = session_for_script(sys.argv)

    def steps():
        folder = make_folder(session, count)
        session.start()
        ui.wait_until_up(session)
        # The folder's own path: the dialog takes a folder as it is, and the library shows its tile.
        ui.add_file_through_open_dialog(session, folder, timeout=600)
        session.wait("the folder's load finished", lambda: "Add Finished." in session.current_log(), 600, 0.5)
        loaded = session.current_log().count("Add Res")
        ui.expect(loaded >= count, "%d of %d clips loaded" % (loaded, count))
        ui.close_load_sheet(session)

        button = session.wait_widget(60, name="batchExportButton", enabled=True)
        session.click(button)
        session.wait("%d task rows" % count, lambda: len(ui.task_rows(session)) >= count, 600, 0.5)
        # The model loads while the rows' thumbnails are still being made; every wait below ends
        # with a failure as soon as the process is gone.
        session.wait_log("Model loading completed", 600)
        session.wait("a task's progress", lambda: any_progress(session), 600, 0.5)
        settled = time.monotonic()
        session.wait("some seconds of the run", lambda: time.monotonic() - settled > 5, 60, 0.5)
        log = session.log()
        ui.expect("Load Model Error" not in log, "a model load failed:\n%s" % log[-4000:])
        ui.expect("a job threw" not in log, "a main-queue job threw:\n%s" % log[-4000:])
        code = session.stop()
        ui.expect(code == 0, "exit code %s" % code)

    return session.run(steps, "%d tasks made at once and the run went on" % count)


if __name__ == "__main__":
    sys.exit(main())
