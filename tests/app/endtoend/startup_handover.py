#!/usr/bin/env python3
"""Files handed over while the start-up question "Continue with your last work?" is open, with the
real binary on a fresh account: six clips in the library, quit, start, and while the question
shows a second start hands a clip over. Until the answer neither the task backup nor the library
list is written; "Yes" brings back the six clips with the handed one after them, in the window
and in both stores; "No" leaves only the handed clip and the one the start itself was given on
its command line, which waits for the answer as well.

Usage: startup_handover.py APP SOURCE_ROOT BUILD_DIR   (under xvfb-run)
"""

import json
import os
import struct
import subprocess
import sys
import time

from zentiq_session import session_for_script
import user_steps as ui

HEADER = 64


def second_start(session, *files):
    env = dict(session.env)
    env.pop("ZENTIQ_WIDGET_MAP", None)
    return subprocess.run([session.app] + list(files), env=env, cwd=session.home, capture_output=True, text=True,
                          timeout=60)


def store_slots(path):
    """The slot files of a crash-safe store: {name: (generation, payload)} of the valid ones."""
    slots = {}
    for name in ("a", "b"):
        try:
            with open(os.path.join(path + ".d", name), "rb") as f:
                data = f.read()
        except OSError:
            continue
        if len(data) < HEADER:
            continue
        magic, size, generation, length = struct.unpack_from("<IIQQ", data)
        if magic == 0x44424646 and size == HEADER and HEADER + length <= len(data):
            slots[name] = (generation, data[HEADER:HEADER + length])
    return slots


def newest(path):
    slots = store_slots(path)
    if not slots:
        return None
    return json.loads(max(slots.values())[1].decode())


def media_paths(document):
    """Every media path a store's document names, whatever its nesting."""
    found = set()

    def walk(value):
        if isinstance(value, dict):
            for item in value.values():
                walk(item)
        elif isinstance(value, list):
            for item in value:
                walk(item)
        elif isinstance(value, str) and value.endswith(".mp4"):
            found.add(os.path.basename(value))

    walk(document)
    return found


def library_names(session):
    view = ui.library_view(session)
    return [row["text"] for row in view.get("rows", [])] if view else []


def has_all(session, names):
    shown = library_names(session)
    return len(shown) == len(names) and all(any(os.path.splitext(n)[0] in text for text in shown) for n in names)


def main():
    session = session_for_script(sys.argv)
    data = os.path.join(session.env["XDG_DATA_HOME"], "Zentiq", "Zentiq")
    backup = os.path.join(data, "Recovery.bak")
    library = os.path.join(data, "loaded_resources.json")

    def ask_and_hand_over(clip, *own):
        """Starts (with own on the command line), waits for the question, hands clip over from a
        second start; the Yes and No buttons. The stores must stay as they were while the
        question waits."""
        before = (store_slots(backup), store_slots(library))
        alerts = session.env.pop("ZENTIQ_ALERTS_TO_LOG", None)
        session.start(*own)
        session.env["ZENTIQ_ALERTS_TO_LOG"] = alerts
        ui.wait_until_up(session)
        session.wait("the restore question", lambda: session.find(text_contains="Continue with your last work"), 60)
        yes = session.wait_widget(text="Yes", timeout=10)
        no = session.wait_widget(text="No", timeout=10)
        handing = second_start(session, os.path.relpath(clip, session.home))
        ui.expect(handing.returncode == 0 and "opened in its window" in handing.stderr,
                  "the hand-over during the question failed (%s):\n%s" % (handing.returncode, handing.stderr))
        # The window has taken the file and holds it (this run's log says so): a load started
        # instead would have written the stores by now, or soon after.
        session.wait("the handed file held", lambda: "1 files wait for the start-up offer" in
                     session.current_log().split("handed over 1 files", 1)[-1], 60)
        time.sleep(1)
        ui.expect(session.find(text_contains="Continue with your last work"), "the question went away unanswered")
        ui.expect((store_slots(backup), store_slots(library)) == before,
                  "a store was written while the question waited for its answer")
        return yes, no

    def steps():
        six = ["clip%d.mp4" % i for i in range(1, 7)]
        clips = [session.clip(name, "160x90", 1) for name in six]
        late = session.clip("late.mp4", "160x90", 1)
        other = session.clip("other.mp4", "160x90", 1)
        own = session.clip("own.mp4", "160x90", 1)

        # Six clips in the library, kept at quit.
        session.start()
        ui.wait_until_up(session)
        handing = second_start(session, *clips)
        ui.expect(handing.returncode == 0, "handing the six clips over failed:\n%s" % handing.stderr)
        session.wait("six clips in the library", lambda: has_all(session, six))
        ui.close_load_sheet(session)
        session.wait("six clips in the backup", lambda: media_paths(newest(backup) or {}) >= set(six), 30)
        ui.expect(session.stop() == 0, "the first run did not quit cleanly")
        ui.expect(media_paths(newest(library) or {}) >= set(six), "the library list lacks the six clips")

        # "Yes": the last work, then the handed clip.
        yes, _ = ask_and_hand_over(late)
        session.click(yes)
        session.wait("the six clips and the handed one", lambda: has_all(session, six + ["late.mp4"]), 60)
        ui.close_load_sheet(session)
        ui.expect("late" in library_names(session)[-1], "the handed clip is not after the restored ones: %s" %
                  library_names(session))
        session.wait("all seven in the backup", lambda: media_paths(newest(backup) or {}) == set(six + ["late.mp4"]), 30)
        time.sleep(1)
        ui.expect(has_all(session, six + ["late.mp4"]), "the library changed after the restore: %s" %
                  library_names(session))
        ui.expect(session.stop() == 0, "the run answered Yes did not quit cleanly")
        ui.expect(media_paths(newest(library) or {}) == set(six + ["late.mp4"]),
                  "the library list after Yes: %s" % sorted(media_paths(newest(library) or {})))

        # "No": the backup goes; the start's own clip and the handed one alone are in the window.
        _, no = ask_and_hand_over(other, own)
        session.click(no)
        session.wait("only the start's own and the handed clip", lambda: has_all(session, ["own.mp4", "other.mp4"]), 60)
        ui.close_load_sheet(session)
        time.sleep(1)
        ui.expect(has_all(session, ["own.mp4", "other.mp4"]), "after No the library shows %s" % library_names(session))
        ui.expect(session.stop() == 0, "the run answered No did not quit cleanly")

    return session.run(steps, "files handed over during the start-up question wait for the answer")


if __name__ == "__main__":
    sys.exit(main())
