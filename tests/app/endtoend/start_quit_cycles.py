#!/usr/bin/env python3
"""Starts and quits the real zentiq binary again and again with a clip in the library and a task
in the list (added through the window in the first run, brought back by the restore offer in
every later one, also after a quit while that offer waited for an answer), on a fresh account. Every run must end with code 0 on SIGTERM, without the exit
confirmation, after its last log line, with nothing thrown out of a main-queue job and no
sanitizer report.

Usage: start_quit_cycles.py APP SOURCE_ROOT BUILD_DIR [CYCLES]   (under xvfb-run)
"""

import re
import sys
import time

from zentiq_session import session_for_script
import user_steps as ui

FAULTS = re.compile(r"a job threw|AddressSanitizer|LeakSanitizer|runtime error:|Segmentation fault")


def check_run(session, run, code):
    log = session.log()
    fault = FAULTS.search(log)
    ui.expect(code == 0, "run %d: exit code %s\n%s" % (run, code, log[-4000:]))
    ui.expect(fault is None, "run %d: %s\n%s" % (run, fault and fault.group(0), log[-6000:]))
    # A signal quits without asking, though a task is listed.
    ui.expect("Exit Confirmation" not in session.current_log(),
              "run %d: SIGTERM waited on the exit confirmation" % run)
    ui.expect(session.current_log().rstrip().endswith("Zentiq quits"),
              "run %d: the run log does not end with its last line\n%s" % (run, session.current_log()[-2000:]))


def main():
    cycles = int(sys.argv[4]) if len(sys.argv) > 4 else 10
    session = session_for_script(sys.argv)

    def steps():
        clip = session.clip("clip.mp4", "160x91", 1)

        session.start()
        ui.wait_until_up(session)
        ui.add_file_through_open_dialog(session, clip)
        ui.select_file(session, "clip.mp4")
        ui.add_task(session)
        check_run(session, 0, session.stop())

        # A signal while the restore question waits for a person: the question goes unanswered
        # and the saved work stays for the next start (checked by the first cycle below).
        session.env.pop("ZENTIQ_ALERTS_TO_LOG")
        session.start()
        session.wait_log("Plug-in loading finished", 120)
        session.wait("the restore question", lambda: session.find(text_contains="Continue with your last"), 60)
        code = session.stop()
        session.env["ZENTIQ_ALERTS_TO_LOG"] = "1"
        ui.expect(code == 0, "quit during the restore question: exit code %s" % code)

        for run in range(1, cycles + 1):
            started = time.monotonic()
            session.start()
            ui.wait_until_up(session)
            session.wait("run %d: the restored clip and task" % run,
                         lambda: ui.library_row(session, "clip.mp4") and len(ui.task_rows(session)) == 1)
            check_run(session, run, session.stop())
            print("run %d: restored and quit in %.1f s" % (run, time.monotonic() - started), flush=True)

    return session.run(steps, "%d start/quit cycles passed" % cycles)


if __name__ == "__main__":
    sys.exit(main())
