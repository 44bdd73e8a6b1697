#!/usr/bin/env python3
"""Qt's file dialog settings (QtProject.conf) that its own reader takes but its dialog cannot live
with, met as a user would: with the real binary on a fresh account, each file in place before the
start, "Add Videos" opens its dialog at once and a file is added through it; the file is kept
aside under a new name, unchanged, and the user is told why.
- a 684-byte file whose list header state declares 2^31-1 columns (Qt allocated gigabytes for
  it, then crashed);
- 300,000 sidebar places (5,000 took the dialog a minute to fill its sidebar).

Usage: file_dialog_settings.py APP SOURCE_ROOT BUILD_DIR   (under xvfb-run)
"""

import glob
import os
import struct
import sys
import time

from zentiq_session import Session, session_for_script
import user_steps as ui


def header_state(sections, item_count):
    """A QHeaderView state of one section item standing for item_count sections."""
    state = struct.pack(">IiiiiB", 0xFF, 0, 1, 0, 0, 1)
    state += struct.pack(">IIII", 0, 0, 0, 0)  # orders, hidden bits, hidden sizes
    state += struct.pack(">iI", 400, sections)
    state += bytes([1, 1, 0, 0, 0]) + struct.pack(">iiiiii", 0, 0, 100, -1, 0x81, 0)
    state += struct.pack(">I", 1) + struct.pack(">iii", 100, item_count, 0)
    return state + struct.pack(">iBii", 1000, 0, -1, 0)


def qt_bytes(data):
    """A byte array as Qt's settings writer escapes it, every byte escaped."""
    return "@ByteArray(" + "".join("\\0" if b == 0 else "\\x%x" % b for b in data) + ")"


def columns_file():
    text = ("[FileDialog]\nhistory=file:///tmp\nlastVisited=file:///tmp\nqtVersion=6.4.2\n"
            "shortcuts=file:, file:///tmp\nsidebarWidth=90\n")
    text += "treeViewHeader=" + qt_bytes(header_state(0x7FFFFFFF, 0x7FFFFFFF)) + "\nviewMode=Detail\n"
    # Padded with a comment to the size of the file first seen.
    return text + ";" * max(0, 683 - len(text)) + "\n"


def places_file():
    places = ", ".join("file:///tmp/place%d" % i for i in range(300000))
    return "[FileDialog]\nlastVisited=file:///tmp\nqtVersion=6.4.2\nshortcuts=" + places + "\nviewMode=Detail\n"


def check(session, name, text, said):
    """Starts on the session's fresh account with text as Qt's file, adds a clip through the
    dialog and checks what was done with the file."""
    clip = session.clip("clip.mp4", "160x90", 1)
    config = os.path.join(session.home, ".config", "Zentiq")
    os.makedirs(config, exist_ok=True)
    path = os.path.join(config, "QtProject.conf")
    with open(path, "w") as out:
        out.write(text)
    session.start()
    ui.wait_until_up(session)
    started = time.monotonic()
    ui.add_file_through_open_dialog(session, clip)
    took = time.monotonic() - started
    ui.expect(session.alive(), "%s: the program ended" % name)
    log = session.current_log()
    ui.expect("The file dialog's history could not be read" in log and said in log,
              "%s: the user was not told why:\n%s" % (name, log[-3000:]))
    kept = glob.glob(path + ".unreadable-*")
    ui.expect(len(kept) == 1, "%s: kept aside as %s" % (name, kept))
    with open(kept[0]) as back:
        ui.expect(back.read() == text, "%s: the kept file changed" % name)
    ui.expect(session.stop() == 0, "%s: the run did not quit cleanly" % name)
    print("%s: added through the dialog in %.1f s" % (name, took), flush=True)


def main():
    first = session_for_script(sys.argv)
    cases = (("2^31-1 columns", columns_file(), "declares more columns"),
             ("300,000 places", places_file(), "holds 300000 entries"))
    # Each file on an account of its own: the first run's library would change the add button.
    for index, (name, text, said) in enumerate(cases):
        session = first if index == 0 else Session(first.app)
        code = session.run(lambda: check(session, name, text, said), "%s: the dialog opened past it" % name)
        if code != 0:
            return code
    return 0


if __name__ == "__main__":
    sys.exit(main())
