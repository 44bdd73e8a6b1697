#!/usr/bin/env python3
"""The real zentiq binary on a fresh account with the AAC encoder's library close stuck for good
(a preloaded library whose avcodec_free_context of an AAC encoder never returns): an export is
started with "Export Current" and the app is quit with Ctrl+Q and "Exit" while it runs. The
process must end, with code 0 and the run log's last line, within the audio encoder's stop wait
and a margin; it once never ended, its export's thread waiting in that close.

Usage: quit_with_stuck_audio_close.py APP SOURCE_ROOT BUILD_DIR PRELOAD   (under xvfb-run)
"""

import os
import re
import sys
import time

from zentiq_session import Failure, session_for_script
import user_steps as ui

PROCESSING = 4
FAULTS = re.compile(r"a job threw|AddressSanitizer|LeakSanitizer|runtime error:|Segmentation fault")
# The stop wait of an encoder stuck in its library is 20 s; the rest of a quit takes seconds.
QUIT_SECONDS = 60


def status(session):
    rows = ui.task_rows(session)
    return rows[0]["roles"].get("2") if rows else None


def main():
    session = session_for_script(sys.argv)
    session.env["LD_PRELOAD"] = sys.argv[4]

    def steps():
        clip = session.clip("sound.mp4", "320x180", 40)
        session.start()
        ui.wait_until_up(session)
        ui.add_file_through_open_dialog(session, clip)
        ui.close_model_details(session)
        ui.select_file(session, os.path.basename(clip))
        session.click(session.wait_widget(30, name="singleExportButton", text="Export Current", enabled=True))
        session.wait("the export running", lambda: status(session) == PROCESSING, 120)
        time.sleep(1.0)
        started = time.monotonic()
        session.key("ctrl+q")
        try:
            session.process.wait(QUIT_SECONDS)
        except Exception:
            session.process.kill()
            session.process.wait()
            raise Failure("the process did not end within %d s of Ctrl+Q\n%s" % (QUIT_SECONDS, session.log()[-4000:]))
        seconds = time.monotonic() - started
        code = session.stop()
        log = session.log()
        fault = FAULTS.search(log)
        ui.expect(code == 0, "exit code %s\n%s" % (code, log[-4000:]))
        ui.expect(fault is None, "%s\n%s" % (fault and fault.group(0), log[-6000:]))
        ui.expect("Exit Confirmation" in session.current_log(), "the quit did not ask to exit during the export")
        ui.expect("did not stop within 20 s" in session.current_log(),
                  "the stuck encoder is not in the run log\n%s" % session.current_log()[-3000:])
        ui.expect(session.current_log().rstrip().endswith("Zentiq quits"),
                  "the run log does not end with its last line\n%s" % session.current_log()[-2000:])
        print("quit in %.1f s with the AAC encoder's close stuck" % seconds, flush=True)

    return session.run(steps, "a quit ends though the audio encoder's library never closes")


if __name__ == "__main__":
    sys.exit(main())
