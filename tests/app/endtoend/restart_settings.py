#!/usr/bin/env python3
"""What a restart keeps, with the real binary on a fresh account and pointer events only:
- the acceleration choice: "CPU and GPU" stays shown in the preferences and the super-resolution
  panel run after run;
- with "Offer the last videos at start" switched off in the preferences, the last work comes back
  without a question, also after a hard kill, and the interrupted task's row shows how far it had
  got; the work of that run (a second clip and task) is backed up, so switching the offer on
  again brings back everything, not an older state.

Usage: restart_settings.py APP SOURCE_ROOT BUILD_DIR   (under xvfb-run)
"""

import sys
import time

from zentiq_session import Failure, session_for_script
import user_steps as ui
from user_job import choose_fast_2x, popup_beside, start_current_task, watch_progress

STOPPED = 6


def open_preferences(session):
    session.click(session.wait_widget(30, name="exportAdvanceBtn", enabled=True))
    return session.wait_widget(30, name="accelerationPopup")


def close_preferences(session):
    # A click that lands while the window is still coming up is lost: tried again, then the
    # default button is taken with Return.
    for attempt in range(3):
        time.sleep(0.5)
        if attempt < 2:
            session.click(session.wait_widget(10, name="doneButton", enabled=True))
        else:
            session.key("Return")
        try:
            session.wait("the preferences closed", lambda: not session.find(name="doneButton"), 5)
            return
        except Failure:
            if attempt == 2:
                raise


def check_acceleration(session, run):
    popup = open_preferences(session)
    ui.expect(popup["text"] == "CPU and GPU", "run %d: the preferences show %r" % (run, popup["text"]))
    close_preferences(session)
    device = popup_beside(session, "Device")
    ui.expect(device["text"] == "CPU and GPU", "run %d: the panel shows %r" % (run, device["text"]))


def switch_offer(session):
    open_preferences(session)
    check = session.wait_widget(10, name="askLoadLastResourceCheck")["shown"]
    # On its box: the row is wider than the box and its title, and a click beside them is lost.
    session.click({"x": check["x"], "y": check["y"], "w": 20, "h": check["h"]})
    time.sleep(0.3)
    close_preferences(session)


def main():
    session = session_for_script(sys.argv)

    def steps():
        first, second = session.clip("first.mp4", "160x91", 8, 10), session.clip("second.mp4", "160x91", 1, 10)

        # Run 1: the offer switched off, a task started and the run killed part-way.
        session.start()
        ui.wait_until_up(session)
        check_acceleration(session, 1)
        switch_offer(session)
        ui.add_file_through_open_dialog(session, first)
        ui.select_file(session, "first.mp4")
        choose_fast_2x(session)
        ui.add_task(session)
        start_current_task(session)
        watch_progress(session)
        # Well into the task, so a row showing nothing done cannot pass for it.
        reached = session.wait("a fifth of the task done", lambda: (ui.row_progress(ui.task_rows(session)[0]) or 0) >= 0.2
                               and ui.row_progress(ui.task_rows(session)[0]), 300)
        time.sleep(1.5)  # a backup after the last progress seen
        session.process.kill()
        session.process.wait()
        session.output.close()
        print("killed after progress %s" % reached, flush=True)

        # Run 2: no question; the clip and the interrupted task are back, with their progress.
        session.start()
        ui.wait_until_up(session)
        session.wait("run 2: the clip and task back", lambda: ui.library_row(session, "first.mp4") and ui.task_rows(session))
        ui.expect("Continue with your last" not in session.current_log(),
                  "run 2 asked about the last work:\n%s" % session.current_log()[-3000:])
        row = ui.task_rows(session)[0]
        ui.expect(row["roles"].get("2") == STOPPED, "run 2: the task is not shown interrupted: %s" % row)
        shown = ui.row_progress(row)
        ui.expect(shown is not None and shown >= reached - 0.1,
                  "run 2: the row shows %s done, the run had reached %s" % (shown, reached))
        check_acceleration(session, 2)
        ui.add_file_through_open_dialog(session, second)
        ui.select_file(session, "second.mp4")
        ui.add_task(session)
        session.wait("run 2: two task rows", lambda: len(ui.task_rows(session)) == 2)
        time.sleep(1.5)  # the backup of the new task
        ui.expect(session.stop() == 0, "run 2 did not quit cleanly")

        # Run 3: the offer switched on again; run 4 asks, and brings back both clips and tasks.
        session.start()
        ui.wait_until_up(session)
        session.wait("run 3: both tasks back", lambda: len(ui.task_rows(session)) == 2)
        switch_offer(session)
        ui.expect(session.stop() == 0, "run 3 did not quit cleanly")
        session.start()
        ui.wait_until_up(session)
        session.wait_log("Continue with your last work?")
        session.wait("run 4: both clips and tasks back", lambda: ui.library_row(session, "first.mp4") and
                     ui.library_row(session, "second.mp4") and len(ui.task_rows(session)) == 2)
        ui.expect(session.stop() == 0, "run 4 did not quit cleanly")

    return session.run(steps, "acceleration, offer and interrupted progress kept across restarts")


if __name__ == "__main__":
    sys.exit(main())
