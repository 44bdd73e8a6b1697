#!/usr/bin/env python3
"""One running zentiq per profile: with the real binary on a fresh account, a second start says so
and ends with code 0, and one given a file hands it to the running window, whose library then
shows it, also while other connections to the window send nothing; the running window goes on.
One whose files no one took ends with another code. A runtime folder made in TMPDIR goes with
the run. After a hard kill the profile is free again at once, a
start during the start-up question leaves the question answerable, and another profile runs
beside it. The runtime folder, where the hand-over socket lives, has a path longer than a socket's
address holds, as a fresh account's has under a long TMPDIR.

Usage: single_instance.py APP SOURCE_ROOT BUILD_DIR   (under xvfb-run)
"""

import fcntl
import glob
import os
import socket
import subprocess
import sys

from zentiq_session import Session, session_for_script
import user_steps as ui


def second_start(session, *files):
    """Another start on the session's profile, without the widget map of the running one."""
    env = dict(session.env)
    env.pop("ZENTIQ_WIDGET_MAP", None)
    return subprocess.run([session.app] + list(files), env=env, cwd=session.home, capture_output=True, text=True,
                          timeout=60)


def long_runtime_folder(session):
    folder = os.path.join(session.home, "runtime", "r" * 50, "u" * 50)
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o700)
    session.env["XDG_RUNTIME_DIR"] = folder


def silent_clients(session, count):
    """Connections to the running window's hand-over socket that send nothing and stay open, made
    through the folder's descriptor: the folder's path is longer than a socket's address holds."""
    folder = session.env["XDG_RUNTIME_DIR"]
    names = [os.path.basename(p) for p in glob.glob(os.path.join(folder, "zentiq-*.sock"))]
    ui.expect(len(names) == 1, "the running window's hand-over socket: %s" % names)
    descriptor = os.open(folder, os.O_PATH | os.O_DIRECTORY)
    clients = []
    try:
        for _ in range(count):
            client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            client.connect("/proc/self/fd/%d/%s" % (descriptor, names[0]))
            clients.append(client)
    finally:
        os.close(descriptor)
    return clients


def main():
    session = session_for_script(sys.argv)
    long_runtime_folder(session)

    def steps():
        clip = session.clip("handed.mp4", "160x90", 1)

        # A start whose files were not handed over (the profile is held, but no one listens) says
        # so and does not end as if they had been.
        lock_path = os.path.join(session.env["XDG_DATA_HOME"], "Zentiq", "Zentiq", "zentiq.lock")
        os.makedirs(os.path.dirname(lock_path), exist_ok=True)
        with open(lock_path, "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            unheard = second_start(session, os.path.relpath(clip, session.home))
        ui.expect(unheard.returncode != 0, "a start whose files were not handed over ended with 0\n%s" % unheard.stderr)
        ui.expect("already running with this profile" in unheard.stderr,
                  "a start whose files were not handed over did not say why:\n%s" % unheard.stderr)

        session.start()
        ui.wait_until_up(session)

        plain = second_start(session)
        ui.expect(plain.returncode == 0, "a second start ended with %s\n%s" % (plain.returncode, plain.stderr))
        ui.expect("already running with this profile" in plain.stderr, "a second start did not say so:\n%s" % plain.stderr)
        ui.expect(session.alive(), "the running window ended when a second start came")

        handing = second_start(session, os.path.relpath(clip, session.home))
        ui.expect(handing.returncode == 0, "a second start with a file ended with %s\n%s" %
                  (handing.returncode, handing.stderr))
        ui.expect("the files are opened in its window" in handing.stderr,
                  "a second start with a file did not hand it over:\n%s" % handing.stderr)
        session.wait("the handed file in the running window's library", lambda: ui.library_row(session, "handed.mp4"))
        ui.close_load_sheet(session)
        ui.expect(len(ui.library_view(session).get("rows", [])) == 1, "the handed file is listed once")

        # Connections that send nothing hold neither the window nor a real second start: its
        # files are taken and shown while they stay open.
        held = silent_clients(session, 50)
        beside = session.clip("beside silent.mp4", "160x90", 1)
        handing = second_start(session, beside)
        ui.expect(handing.returncode == 0 and "the files are opened in its window" in handing.stderr,
                  "a second start beside silent connections failed (%s):\n%s" % (handing.returncode, handing.stderr))
        session.wait("the file handed over beside silent connections in the library",
                     lambda: ui.library_row(session, "beside silent.mp4"), 30)
        for client in held:
            client.close()
        ui.close_load_sheet(session)

        # Ten thousand paths, over 600 KB (more than 256 KiB were once refused whole), among them a
        # clip whose name holds a line break (first in name order, which the load goes by): every
        # path is handed over, and the library's cap of 1,000 takes what it takes of them, as
        # from a command line.
        broken = session.clip("two\nlines.mp4", "160x90", 1)
        absent = os.path.join(session.home, "media", "zz-absent")
        many = [broken] + [os.path.join(absent, "clip %05d of a long batch.mp4" % i) for i in range(9999)]
        handing = second_start(session, *many)
        ui.expect(handing.returncode == 0 and "the files are opened in its window" in handing.stderr,
                  "handing ten thousand paths over failed (%s):\n%s" % (handing.returncode, handing.stderr[-2000:]))
        session.wait("the ten thousand paths in the running window",
                     lambda: "handed over 10000 files" in session.current_log(), 60)
        # Of the ten thousand only that clip is there to load: its tile beside the first two.
        session.wait("the clip whose name holds a line break in the library",
                     lambda: len(ui.library_view(session).get("rows", [])) == 3, 120)
        ui.close_load_sheet(session)

        # A start that comes while the start-up question is open leaves the question on top, where
        # the user can answer it: under the raised window it would leave a window taking no input.
        ui.expect(session.stop() == 0, "the first run did not quit cleanly")
        alerts = session.env.pop("ZENTIQ_ALERTS_TO_LOG", None)
        session.start()
        ui.wait_until_up(session)
        session.wait("the restore question", lambda: session.find(text_contains="Continue with your last"), 60)
        yes = session.wait_widget(text="Yes", timeout=10)
        late = session.clip("late.mp4", "160x90", 1)
        handing = second_start(session, os.path.relpath(late, session.home))
        ui.expect(handing.returncode == 0, "a start during the question ended with %s\n%s" %
                  (handing.returncode, handing.stderr))
        session.click(yes)
        if alerts is not None:
            session.env["ZENTIQ_ALERTS_TO_LOG"] = alerts
        session.wait("the last work and the handed file in the library",
                     lambda: ui.library_row(session, "handed.mp4") and ui.library_row(session, "late.mp4"))
        ui.close_load_sheet(session)

        # A hard kill leaves no lock behind: the next start comes up.
        session.process.kill()
        session.process.wait()
        session.output.close()
        session.start()
        ui.wait_until_up(session)

        # Another profile is not this one. It runs where the session names no runtime folder: the
        # one its hand-over socket went in, in TMPDIR, goes with it, though Qt made it first.
        other = Session(session.app)
        try:
            other.env.pop("XDG_RUNTIME_DIR")
            temporary = os.path.join(other.home, "tmp")
            os.makedirs(temporary)
            other.env["TMPDIR"] = temporary
            other.start()
            ui.wait_until_up(other)
            ui.expect(session.alive(), "a start on another profile ended the first")
            ui.expect(glob.glob(os.path.join(temporary, "runtime-*", "zentiq-*.sock")),
                      "no hand-over socket in TMPDIR's runtime folder: %s" % os.listdir(temporary))
            ui.expect(other.stop() == 0, "the other profile's run did not quit cleanly")
            left = [name for name in os.listdir(temporary) if name.startswith("runtime-")]
            ui.expect(not left, "the run left its runtime folder in TMPDIR: %s" % left)
        finally:
            other.remove()
        ui.expect(session.stop() == 0, "the run after the hard kill did not quit cleanly")

    return session.run(steps, "one run per profile, files handed over, no lock left by a kill")


if __name__ == "__main__":
    sys.exit(main())
