#!/usr/bin/env python3
"""The resident size of the real window through a 4K interpolation task, as a user runs one: a
fresh account, a 2 s 3840x2160 25 fps clip and a small one on the command line, the 4K clip
chosen, super-resolution off, Frame Interpolation at 50 FPS, Add Task, the preview left on the 4K
clip or moved to the small one (--preview small), then Start all. The process's peak (VmHWM) is
reset just before Start all; prints the resident size before, the peak through the task, the
resident size after it, and the largest mappings at the highest sample.

Usage: window_task_memory.py APP SOURCE_ROOT BUILD_DIR [--preview 4k|small]   (under xvfb-run)
On two cores: taskset -c 12,13 xvfb-run -a -s "-screen 0 1280x800x24" bench/window_task_memory.py ...
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app", "endtoend"))

from zentiq_session import Failure, make_clip, probe, session_for_script  # noqa: E402
import user_steps as ui  # noqa: E402

FINISHED, FAILED = 10, 7


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def largest_mappings(pid, count=12):
    """The mappings with the most resident memory: (KiB resident, KiB size, name)."""
    found, current = [], None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = line.split()
            if "-" in head[0] and not head[0].endswith(":"):
                start, end = (int(v, 16) for v in head[0].split("-"))
                current = [0, (end - start) // 1024, head[5] if len(head) > 5 else "[anon]"]
                found.append(current)
            elif head[0] == "Rss:" and current is not None:
                current[0] = int(head[1])
    return sorted(found, reverse=True)[:count]


def panel_check(session, panel_name):
    """The enable button on a panel's title row (unnamed: where the panel puts it)."""
    panel = session.wait_widget(10, name=panel_name)
    return {"x": panel["x"] + panel["w"] - 52, "y": panel["y"] + 6, "w": 20, "h": 20}


def scroll_options_to(session, panel_name):
    area = session.wait_widget(10, name="videoPropertyBackgroundView")
    for _ in range(30):
        panel = session.find(covered=True, name=panel_name)[0]
        if panel["shown"]["h"] >= 60:
            return
        session.click({"x": area["x"] + 100, "y": area["y"] + 100, "w": 1, "h": 1}, button=5)
        time.sleep(0.2)
    raise Failure("the options do not scroll to %s" % panel_name)


def main():
    preview = sys.argv[sys.argv.index("--preview") + 1] if "--preview" in sys.argv else "4k"
    session = session_for_script(sys.argv)

    def steps():
        big = os.path.join(session.home, "media", "pan4k.mp4")
        small = os.path.join(session.home, "media", "small.mp4")
        os.makedirs(os.path.dirname(big), exist_ok=True)
        make_clip(big, "3840x2160", 2)
        make_clip(small, "256x144", 2)
        session.start(big, small)
        ui.wait_until_up(session)
        session.wait("both clips", lambda: len((ui.library_view(session) or {}).get("rows", [])) == 2, 60)
        ui.close_load_sheet(session)
        ui.close_model_details(session)
        ui.select_file(session, "pan4k.mp4")
        session.click(session.wait_widget(10, name="superResolutionEnableCheck"))
        session.wait("super-resolution off", lambda: session.find(text="25 FPS   3840 × 2160"), 10)
        scroll_options_to(session, "frameInsertOpt")
        session.click(panel_check(session, "frameInsertOpt"))
        session.wait("Frame Interpolation on", lambda: session.find(text="50 FPS   3840 × 2160"), 10)
        ui.add_task(session)
        if preview == "small":
            ui.select_file(session, "small.mp4")
        time.sleep(3)
        pid = session.process.pid
        before = status_kib(pid, "VmRSS")
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")
        session.click(session.wait_widget(10, text="Start all"))
        highest, at_highest, started = 0, [], time.monotonic()
        while True:
            rows = ui.task_rows(session)
            status = rows[0]["roles"].get("2") if rows else None
            if status in (FINISHED, FAILED):
                break
            if time.monotonic() - started > 900:
                raise Failure("the task did not end within 15 minutes")
            rss = status_kib(pid, "VmRSS")
            if rss > highest + 20 * 1024:
                highest, at_highest = rss, largest_mappings(pid)
            time.sleep(0.5)
        peak = status_kib(pid, "VmHWM")
        time.sleep(3)
        after = status_kib(pid, "VmRSS")
        ui.expect(status == FINISHED, "the task failed: %s" % rows[0]["text"])
        out = [os.path.join(session.videos_folder, n) for n in os.listdir(session.videos_folder)]
        video = [s for s in probe(out[0])["streams"] if s["codec_type"] == "video"][0]
        print("preview %s: before %d MiB, peak %d MiB, after %d MiB, %.0f s; file %dx%d, %s frames" % (
            preview, before // 1024, peak // 1024, after // 1024, time.monotonic() - started,
            video["width"], video["height"], video["nb_read_frames"]))
        print("largest mappings at %d MiB resident (MiB resident / size):" % (highest // 1024))
        for rss, size, name in at_highest:
            print("  %7.1f / %7.1f  %s" % (rss / 1024, size / 1024, name))

    return session.run(steps, "done")


if __name__ == "__main__":
    sys.exit(main())
