#!/usr/bin/env python3
"""File names that are not UTF-8 (Latin-1 bytes), with the real binary on a fresh account: a clip
named so opens from the first start's command line, from a second start, through the open dialog
(its name typed as the dialog shows it, U+FFFD for each such byte), and inside a folder of such a
name added whole; none is said not to exist. A task on the first one writes its result under the
clip's own bytes (ffprobe and a full decode). The stores are valid UTF-8 and, after a restart,
give every clip and a task not yet run back under the same bytes.

Usage: non_utf8_names.py APP SOURCE_ROOT BUILD_DIR   (under xvfb-run)
"""

import glob
import os
import subprocess
import sys

from zentiq_session import decode_errors, make_clip, probe, session_for_script
import user_steps as ui
from user_job import FINISHED, RATE, choose_fast_2x, start_current_task

# Python keeps a byte that is not UTF-8 as the lone surrogate U+DC00 + byte (os.fsencode gives
# the bytes back); the window shows U+FFFD in its place.
LATIN = "\udce9t\udce9 latin1.mp4"
HANDED = "\udce0 handed.mp4"
DIALOG = "\udcf1 dialog.mp4"
FOLDER = "dossier \udce8"
INSIDE = "\udcfc inside.mp4"


def shown(name):
    return "".join("\ufffd" if 0xDC80 <= ord(c) <= 0xDCFF else c for c in name)


def tile(session, name):
    """The library tile showing the name (its U+FFFD form, without the extension)."""
    view = ui.library_view(session)
    return next((row for row in (view or {}).get("rows", []) if os.path.splitext(shown(name))[0] in row["text"]), None)


def json_form(name):
    """The name as the stores write it: each such byte a JSON escape."""
    return "".join("\\udc%02x" % (ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c for c in name).encode()


def second_start(session, *files):
    env = dict(session.env)
    env.pop("ZENTIQ_WIDGET_MAP", None)
    return subprocess.run([session.app] + list(files), env=env, cwd=session.home, capture_output=True, timeout=60)


def store_payloads(session):
    """The newest slot's payload of each crash-safe store in the data folder (64-byte header)."""
    data = os.path.join(session.env["XDG_DATA_HOME"], "Zentiq", "Zentiq")
    payloads = {}
    for store in glob.glob(os.path.join(data, "*.d")):
        slots = [s for s in (os.path.join(store, "a"), os.path.join(store, "b")) if os.path.exists(s)]
        if slots:
            with open(max(slots, key=os.path.getmtime), "rb") as f:
                payloads[os.path.basename(store)] = f.read()[64:]
    return payloads


def expect_no_false_absence(session):
    log = session.log()
    ui.expect("does not exist" not in log and "Failed to load file" not in log,
              "a file was said not to load:\n%s" % log[-3000:])


def main():
    session = session_for_script(sys.argv)

    def steps():
        good = session.clip("good.mp4", "160x91", 1, RATE)
        media = os.path.dirname(good)
        for name in (LATIN, HANDED, DIALOG):
            os.link(good, os.path.join(media, name))
        os.makedirs(os.path.join(media, FOLDER))
        os.link(good, os.path.join(media, FOLDER, INSIDE))

        # The first start's command line, relative to its working folder.
        session.start(os.path.join("media", LATIN))
        ui.wait_until_up(session)
        session.wait("the command line's clip in the library", lambda: tile(session, LATIN), 120)
        ui.close_load_sheet(session)

        handing = second_start(session, os.path.join(media, HANDED))
        ui.expect(handing.returncode == 0 and b"the files are opened in its window" in handing.stderr,
                  "a second start did not hand its file over (%s):\n%s" % (handing.returncode, handing.stderr))
        session.wait("the handed clip in the library", lambda: tile(session, HANDED), 120)
        ui.close_load_sheet(session)

        # xdotool reads the text it types in the locale's encoding: U+FFFD needs a UTF-8 one.
        session.env["LC_ALL"] = "C.UTF-8"
        ui.add_file_through_open_dialog(session, os.path.join(media, shown(DIALOG)), timeout=120)
        # The folder, selected and opened as the dialog names it, is added whole.
        before = len(ui.library_view(session).get("rows", []))
        ui.add_file_through_open_dialog(session, os.path.join(media, shown(FOLDER)), timeout=120)
        session.wait("the folder's tile", lambda: len(ui.library_view(session).get("rows", [])) > before, 120)
        expect_no_false_absence(session)
        rows = len(ui.library_view(session).get("rows", []))
        ui.expect(rows == 4, "three clips and the folder in the library: %s" % ui.library_view(session))

        # The result is named after the clip's own bytes.
        ui.select_file(session, shown(LATIN))
        choose_fast_2x(session)
        ui.add_task(session)
        start_current_task(session)
        session.wait("the task finished",
                     lambda: (ui.task_rows(session) or [{}])[0].get("roles", {}).get("2") == FINISHED, 300)
        results = [n for n in os.listdir(os.fsencode(session.videos_folder)) if b"\xe9t\xe9-latin1" in n or
                   b"\xe9t\xe9 latin1" in n]
        ui.expect(len(results) == 1, "one result under the clip's bytes: %s" % os.listdir(os.fsencode(session.videos_folder)))
        result = os.path.join(os.fsencode(session.videos_folder), results[0])
        video = [s for s in probe(result)["streams"] if s["codec_type"] == "video"]
        ui.expect(len(video) == 1 and (video[0]["width"], video[0]["height"]) == (320, 182) and
                  int(video[0]["nb_read_frames"]) == RATE, "the result: %s" % video)
        code, errors = decode_errors(result)
        ui.expect(code == 0 and not errors, "decoding the result: %s" % errors)
        # A task on the handed clip, not started, for the backup to bring back.
        ui.select_file(session, shown(HANDED))
        ui.add_task(session)
        ui.expect(session.stop() == 0, "the first run did not quit cleanly")

        # The stores are UTF-8, with the names' bytes as escapes.
        payloads = store_payloads(session)
        library = payloads.get("loaded_resources.json.d", b"")
        for name in (LATIN, HANDED, DIALOG, INSIDE, FOLDER):
            ui.expect(json_form(name) in library, "the library holds no %r: %r" % (json_form(name), library[:3000]))
        for store, payload in payloads.items():
            try:
                payload.decode("utf-8")
            except UnicodeDecodeError as error:
                ui.expect(False, "the store %s is not UTF-8: %s" % (store, error))
        ui.expect(json_form(HANDED) in payloads.get("Recovery.bak.d", b""),
                  "the task's backup holds no %r: %s" % (json_form(HANDED), list(payloads)))

        # After a restart (its question answered Yes), every clip and the task are back, and the
        # task's clip is the file itself.
        session.start()
        ui.wait_until_up(session)
        session.wait("the library back after the restart",
                     lambda: len((ui.library_view(session) or {}).get("rows", [])) == rows and ui.task_rows(session), 60)
        ui.close_load_sheet(session)
        expect_no_false_absence(session)
        ui.expect(all(tile(session, name) for name in (LATIN, HANDED, DIALOG, FOLDER)),
                  "the clips' tiles after the restart: %s" % ui.library_view(session))
        # The row draws no name of its own: the restored task is the one whose clip the backup named.
        tasks = ui.task_rows(session)
        ui.expect(len(tasks) == 1 and tasks[0]["roles"].get("2") == 0, "the task after the restart: %s" % tasks)
        ui.select_file(session, shown(LATIN))
        ui.expect(session.stop() == 0, "the second run did not quit cleanly")

    return session.run(steps, "names that are not UTF-8 open, are stored and come back byte for byte")


if __name__ == "__main__":
    sys.exit(main())
