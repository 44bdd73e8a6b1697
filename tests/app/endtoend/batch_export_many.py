#!/usr/bin/env python3
"""Batch Export over a large folder with the real zentiq binary on a fresh account: a folder of
COUNT short clips with sound (320x180, 2 s) typed into the open dialog, or (command-line) every
clip's path given on the application's command line, then Batch Export, which makes a task of
every clip the library took (it holds 1,000 at most) at once. The process must live through the
first task's model load and frames while the new rows' thumbnails are made, show every task, and
quit with code 0; the account then holds nothing but the application's own folders, and its
temporary folder nothing at all.

Usage: batch_export_many.py APP SOURCE_ROOT BUILD_DIR [COUNT [dialog|command-line [LONGER]]]   (under xvfb-run)

LONGER makes every clip's path about that many times as long (the clips in folders of long names
inside the clips' folder): a command line as long as one of LONGER times as many clips.
"""

import os
import sys
import time

from zentiq_session import Failure, make_clip, session_for_script
import user_steps as ui

RUNNING = {1, 2, 3, 4, 5, 11}  # queued, downloading, loading models, processing, partial file, stopping
FINISHED = 10
LIBRARY_CAP = 1000
# What the account may hold after the run: the application's own folders (and the folders above
# them), and what the test itself put there. The libraries' caches and Qt's file dialog history
# are in the application's folders too; the session has no sound server, whose client would keep
# its key in .config/pulse.
OWN_FOLDERS = {".config/Zentiq", ".local/share/Zentiq", ".cache/Zentiq", "Videos/Zentiq"}
TEST_ENTRIES = {"media", "runtime", "tmp", "widget-map.json"}


def make_folder(session, count, longer=1):
    """count names of one clip in a folder of their own (hard links: making each afresh would take
    minutes), each path about longer times as long as the plain one; the folder and the clips'
    paths."""
    folder = os.path.join(session.home, "media", "clips")
    plain = len(os.path.join(folder, "clip00000.mp4"))
    inner = folder
    while len(os.path.join(inner, "clip00000.mp4")) < longer * plain:
        inner = os.path.join(inner, "d" * 200)  # a name's length is bounded (255 bytes), a path's far less
    os.makedirs(inner)
    paths = [os.path.join(inner, "clip%05d.mp4" % n) for n in range(count)]
    make_clip(paths[0], "320x180", 2)
    for path in paths[1:]:
        os.link(paths[0], path)
    return folder, paths


def foreign_entries(home):
    """What the account holds besides the allowed entries, the test's own and the folders above them."""
    allowed = OWN_FOLDERS
    foreign = []

    def walk(relative):
        for entry in sorted(os.scandir(os.path.join(home, relative)), key=lambda e: e.name):
            path = os.path.join(relative, entry.name) if relative else entry.name
            if path in allowed or (not relative and (entry.name in TEST_ENTRIES or entry.name.startswith("stderr-"))):
                continue
            if entry.is_dir(follow_symlinks=False) and any(a.startswith(path + "/") for a in allowed):
                walk(path)
            else:
                foreign.append(path)

    walk("")
    return foreign


def close_load_sheet_after_load(session, taken=None):
    """The load sheet is window-modal: a click on the window while it is up is dropped. The load's
    end has reached the window once the sheet has closed by itself or (the clips past the library's
    cap refused) its "Cancel" has turned to "OK", which closes it; on the command line the library
    then shows every clip it took (taken)."""
    if taken is not None:
        session.wait("%d clips in the library" % taken,
                     lambda: len((ui.library_view(session) or {}).get("rows", [])) >= taken, 600, 0.5)
    sheet = {"class": "ZTResMediaLoadProgressWC"}
    # "Cancel" would end the load: only the button the end leaves is clicked.
    session.wait("the load's end in the load sheet", lambda: not session.find(**sheet) or any(
        button["window"] != "Zentiq" for label in ("OK", "Close", "Done")
        for button in session.find(text=label, enabled=True)), 600, 0.5)
    for attempt in range(3):
        if not session.find(**sheet):
            return
        ui.close_load_sheet(session)
        try:
            session.wait("the load sheet closed", lambda: not session.find(**sheet), 10)
            return
        except Failure:
            pass
    raise Failure("the load sheet stays open")


def any_progress(session):
    for row in ui.task_rows(session):
        status, progress = row["roles"].get("2"), ui.row_progress(row)
        if status == FINISHED or (status in RUNNING and progress is not None and progress > 0):
            return True
    return False


def main():
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    on_command_line = len(sys.argv) > 5 and sys.argv[5] == "command-line"
    longer = int(sys.argv[6]) if len(sys.argv) > 6 else 1
    session = session_for_script(sys.argv)
    # A temporary folder of the account's own, so that what a library leaves there shows.
    temporary = os.path.join(session.home, "tmp")
    os.makedirs(temporary)
    session.env["TMPDIR"] = temporary
    taken = min(count, LIBRARY_CAP)

    def steps():
        folder, paths = make_folder(session, count, longer)
        if on_command_line:
            session.start(*paths)
            ui.wait_until_up(session)
        else:
            session.start()
            ui.wait_until_up(session)
            # The folder's own path: the dialog takes a folder as it is, and the library shows its tile.
            ui.add_file_through_open_dialog(session, folder, timeout=600)
        session.wait("the clips' load finished", lambda: "Add Finished." in session.current_log(), 600, 0.5)
        loaded = session.current_log().count("Add Res")
        ui.expect(loaded >= taken, "%d of %d clips loaded" % (loaded, taken))
        # In a folder the library shows the folder's tile, not the clips.
        close_load_sheet_after_load(session, taken if on_command_line else None)

        button = session.wait_widget(60, name="batchExportButton", enabled=True)
        session.click(button)
        session.wait("%d task rows" % taken, lambda: len(ui.task_rows(session)) >= taken, 600, 0.5)
        # The model loads while the rows' thumbnails are still being made; every wait below ends
        # with a failure as soon as the process is gone.
        session.wait_log("Model loading completed", 600)
        session.wait("a task's progress", lambda: any_progress(session), 600, 0.5)
        settled = time.monotonic()
        session.wait("some seconds of the run", lambda: time.monotonic() - settled > 5, 60, 0.5)
        log = session.log()
        ui.expect("Load Model Error" not in log, "a model load failed:\n%s" % log[-4000:])
        ui.expect("a job threw" not in log, "a main-queue job threw:\n%s" % log[-4000:])
        rows = len(ui.task_rows(session))
        ui.expect(rows == taken, "%d task rows for %d clips" % (rows, taken))
        code = session.stop()
        ui.expect(code == 0, "exit code %s" % code)
        foreign = foreign_entries(session.home)
        ui.expect(not foreign, "the account holds more than the application's folders: %s" % foreign)
        left = sorted(os.listdir(temporary))
        ui.expect(not left, "the temporary folder holds %s" % left)

    return session.run(steps, "%d tasks made at once from %d clips %s and the run went on" % (
        taken, count, "on the command line" if on_command_line else "in a folder"))


if __name__ == "__main__":
    sys.exit(main())
