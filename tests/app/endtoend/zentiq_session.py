"""The real zentiq binary driven from outside, as a user on a fresh account would meet it.

A Session owns a fresh HOME with its own XDG folders, does the set-up scripts/run does (the
models packed with this installation's key), starts the application with ZENTIQ_WIDGET_MAP (the
window's widgets, rectangles and task rows as JSON) and ZENTIQ_ALERTS_TO_LOG (alerts answered in
the log), and drives it with xdotool: real pointer and key events on the X server of DISPLAY.
"""

import ctypes
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


class Failure(Exception):
    pass


def put_on_keys(display, text):
    """Gives each character of text that no key of the X server's map types a free key of its own,
    for good. xdotool otherwise lends a key to such a character for its one stroke and takes it
    back: a window that reads the keyboard map as the loan's notice comes in, when it is busy
    (a loaded machine), finds the loan already ended and types another character or none."""
    if text.isascii():
        return
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise Failure("cannot open the X display %s" % display)
    try:
        low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        x11.XDisplayKeycodes(connection, ctypes.byref(low), ctypes.byref(high))
        count = high.value - low.value + 1
        table = x11.XGetKeyboardMapping(connection, low.value, count, ctypes.byref(per))
        keys = [[table[k * per.value + i] for i in range(per.value)] for k in range(count)]
        x11.XFree(table)
        mapped = {sym for syms in keys for sym in syms}
        free = [low.value + k for k, syms in enumerate(keys) if not any(syms)]
        for character in dict.fromkeys(text):
            # Latin-1 keysyms are the code points; the others are the code point above 0x1000000.
            sym = ord(character) if ord(character) < 0x100 else 0x1000000 | ord(character)
            if sym in mapped or ord(character) < 0x80:
                continue
            if not free:
                raise Failure("no free key on the X server for %r" % character)
            x11.XChangeKeyboardMapping(connection, free.pop(), 2, (ctypes.c_ulong * 2)(sym, sym), 1)
            mapped.add(sym)
        x11.XSync(connection, 0)
    finally:
        x11.XCloseDisplay(connection)


# The variables under which ONNX Runtime 1.29 starts no telemetry of its own: its switch, its own
# test harness's, and the build servers' it recognises.
ONNX_RUNTIME_QUIET_VARIABLES = (
    "ORT_DISABLE_TELEMETRY", "ORT_RUNNING_UNIT_TESTS", "CI", "TF_BUILD", "GITHUB_ACTIONS", "GITLAB_CI",
    "CIRCLECI", "TRAVIS", "JENKINS_URL", "CODEBUILD_BUILD_ID", "BUILDKITE", "TEAMCITY_VERSION", "APPVEYOR",
    "BITBUCKET_BUILD_NUMBER", "SYSTEM_TEAMFOUNDATIONCOLLECTIONURI")


def real_deps_cache():
    if os.environ.get("ZENTIQ_DEPS_CACHE"):
        return os.environ["ZENTIQ_DEPS_CACHE"]
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(cache, "zentiq-deps")


def real_key_file():
    if os.environ.get("ZENTIQ_PACKAGE_KEY_FILE"):
        return os.environ["ZENTIQ_PACKAGE_KEY_FILE"]
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(config, "Zentiq", "package.key")


def pack_models(source_root, build_dir):
    """scripts/run's model set-up, under the runner's own account: a second run redoes nothing,
    and the packages stay readable with the key other runs use."""
    subprocess.run(["bash", os.path.join(source_root, "scripts", "pack-models.sh"), build_dir],
                   check=True, stdout=subprocess.DEVNULL)


def make_clip(path, size, seconds, rate=25):
    """testsrc2 and a sine in H.264 and AAC; an odd size is scaled to and kept in 4:4:4, the only
    H.264 form with odd sizes."""
    width, height = (int(v) for v in size.split("x"))
    odd = width % 2 or height % 2
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y",
                    "-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=%d:duration=%s" %
                    (width + width % 2, height + height % 2, rate, seconds),
                    "-f", "lavfi", "-i", "sine=frequency=440:duration=%s" % seconds,
                    "-vf", "scale=%d:%d,setsar=1" % (width, height),
                    "-c:v", "libx264", "-pix_fmt", "yuv444p" if odd else "yuv420p", "-preset", "ultrafast",
                    "-c:a", "aac", "-shortest", path], check=True)


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                          "stream=codec_type,width,height,nb_read_frames,duration:format=duration",
                          "-of", "json", path], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def decode_errors(path):
    result = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"],
                            capture_output=True, text=True)
    return result.returncode, result.stderr.strip()


def session_for_script(argv, **options):
    """The session of a process test run as SCRIPT APP SOURCE_ROOT BUILD_DIR [...]: the models
    packed as scripts/run leaves them, and a fresh account."""
    app, source_root, build_dir = argv[1:4]
    pack_models(source_root, build_dir)
    return Session(app, **options)


class Session:
    def __init__(self, app, home=None, model_details_seen=True):
        """model_details_seen: the models' details window that a new user's first loading opens
        is marked seen, so that it does not take the clicks of a script that does not expect it."""
        if not shutil.which("xdotool"):
            raise Failure("xdotool is missing: run scripts/install-deps.sh")
        self.app = app
        self.home = home or tempfile.mkdtemp(prefix="zentiq-home-")
        self.process = None
        self.output = None
        self.map_path = os.path.join(self.home, "widget-map.json")
        self.model_details_seen = model_details_seen
        self.env = self._environment()

    def _environment(self):
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            "ZENTIQ_DEPS_CACHE": real_deps_cache(),
            "ZENTIQ_ALERTS_TO_LOG": "1",
            "ZENTIQ_WIDGET_MAP": self.map_path,
        })
        env.pop("QT_QPA_PLATFORM", None)
        # A user's machine is no build server: ONNX Runtime keeps its telemetry off by itself where
        # one of these is set (as on CI), which would hide whether the application turns it off.
        for name in ONNX_RUNTIME_QUIET_VARIABLES:
            env.pop(name, None)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        defaults = os.path.join(env["XDG_CONFIG_HOME"], "Zentiq", "Zentiq.conf")
        if self.model_details_seen and not os.path.exists(defaults):
            os.makedirs(os.path.dirname(defaults), exist_ok=True)
            with open(defaults, "w") as f:
                f.write("[General]\nFirstChangeModelTipDisplayed=true\n")
        # This installation's key, as scripts/run leaves it: the same file (a hard link keeps the
        # packer's stamp), else named through the variable the engine reads.
        key = real_key_file()
        if os.path.exists(key):
            fresh = os.path.join(env["XDG_CONFIG_HOME"], "Zentiq", "package.key")
            os.makedirs(os.path.dirname(fresh), exist_ok=True)
            if not os.path.exists(fresh):
                try:
                    os.link(key, fresh)
                except OSError:
                    env["ZENTIQ_PACKAGE_KEY_FILE"] = key
        return env

    @property
    def log_folder(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "Zentiq", "Zentiq", "log")

    @property
    def videos_folder(self):
        return os.path.join(self.home, "Videos", "Zentiq")

    def clip(self, name, size, seconds, rate=25):
        """A clip made in the account's media folder; its path."""
        path = os.path.join(self.home, "media", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        make_clip(path, size, seconds, rate)
        return path

    def start(self, *files):
        """Starts the application, with files on its command line."""
        if os.path.exists(self.map_path):
            os.remove(self.map_path)
        self.output = open(os.path.join(self.home, "stderr-%d.txt" % time.time_ns()), "w+")
        self.process = subprocess.Popen([self.app] + list(files), env=self.env, stdout=self.output, stderr=subprocess.STDOUT,
                                        cwd=self.home)

    def log(self):
        """Everything the runs wrote: the terminal output and the run logs."""
        text = ""
        for name in sorted(glob.glob(os.path.join(self.home, "stderr-*.txt"))):
            with open(name, errors="replace") as f:
                text += f.read()
        for name in sorted(glob.glob(os.path.join(self.log_folder, "*.log"))):
            with open(name, errors="replace") as f:
                text += f.read()
        return text

    def current_log(self):
        names = sorted(glob.glob(os.path.join(self.log_folder, "*.log")), key=os.path.getmtime)
        if not names:
            return ""
        with open(names[-1], errors="replace") as f:
            return f.read()

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def wait(self, what, condition, timeout=60, step=0.1):
        end = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if not self.alive():
                raise Failure("zentiq ended (code %s) while waiting for %s\n%s" %
                              (self.process.returncode, what, self.log()[-4000:]))
            if time.monotonic() > end:
                raise Failure("no %s within %d s\n%s" % (what, timeout, self.log()[-4000:]))
            time.sleep(step)

    def wait_log(self, text, timeout=60):
        return self.wait('"%s" in the log' % text, lambda: text in self.log(), timeout)

    def widgets(self):
        try:
            with open(self.map_path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return []

    def find(self, covered=False, **want):
        """The shown widgets whose fields equal the given ones (text_contains: a part of the text);
        covered: also those scrolled away or under another widget."""
        contains = want.pop("text_contains", None)
        found = []
        for widget in self.widgets():
            if not covered and widget.get("shown", widget)["w"] <= 0:
                continue
            if all(widget.get(k) == v for k, v in want.items()) and (contains is None or contains in widget["text"]):
                found.append(widget)
        return found

    def wait_widget(self, timeout=30, **want):
        return self.wait("a widget %s" % want, lambda: (self.find(**want) or [None])[0], timeout)

    def click(self, rect, button=1):
        rect = rect.get("shown", rect)
        x = rect["x"] + rect["w"] // 2
        y = rect["y"] + rect["h"] // 2
        # No --sync: it waits for a motion that never comes when the pointer is there already.
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True, env=self.env)
        time.sleep(0.15)
        subprocess.run(["xdotool", "click", str(button)], check=True, env=self.env)

    def type_text(self, text):
        put_on_keys(self.env["DISPLAY"], text)
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, env=self.env)

    def key(self, *names):
        subprocess.run(["xdotool", "key"] + list(names), check=True, env=self.env)

    def choose(self, popup, item):
        """Opens a pop-up button (a combo box's list or a menu) and clicks one of its entries;
        a click that lands while the last list is still closing is tried again."""

        def entry():
            for widget in self.find(covered=True):
                entries = widget.get("actions", []) if widget["class"] == "QMenu" else \
                    widget.get("rows", []) if widget["class"] == "QComboBoxListView" else []
                for candidate in entries:
                    if candidate["text"] == item and candidate["w"] > 0:
                        return candidate
            return None

        for attempt in range(3):
            time.sleep(0.3)
            # A list a late earlier click opened is used as it is: a click on the button would
            # land on the list, which covers it.
            found = entry()
            if not found:
                self.click(popup)
                try:
                    found = self.wait("the pop-up entry %s" % item, entry, 10)
                except Failure:
                    if attempt == 2:
                        raise
                    continue
            # The list takes no release within the double-click interval of its opening.
            time.sleep(0.5)
            self.click(found)
            try:
                self.wait("the pop-up list closed", lambda: not entry(), 5)
                return
            except Failure:
                continue
        raise Failure("the pop-up list of %s stays open" % item)

    def stop(self, sig=signal.SIGTERM, timeout=30):
        """Sends sig and waits for the end; the exit code (negative: the signal that ended it)."""
        if self.alive():
            self.process.send_signal(sig)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise Failure("no exit within %d s of signal %d\n%s" % (timeout, sig, self.log()[-4000:]))
        self.output.close()
        return self.process.returncode

    def screenshot(self, name):
        """The screen as a PNG in the account's folder, when ImageMagick is there (for a look)."""
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", os.path.join(self.home, name)], env=self.env)

    def run(self, steps, passed):
        """Runs steps(); a Failure is printed and the screen kept. The account goes either way.
        Returns the process's exit code."""
        try:
            steps()
        except Failure as failure:
            print("FAILED: %s" % failure, file=sys.stderr)
            self.screenshot("failure.png")
            self.remove()
            return 1
        self.remove()
        print(passed)
        return 0

    def remove(self):
        if self.alive():
            self.process.kill()
            self.process.wait()
        # ZENTIQ_TEST_KEEP_HOME keeps the account (logs, cores) for a look after a failure.
        if os.environ.get("ZENTIQ_TEST_KEEP_HOME"):
            print("kept %s" % self.home)
        else:
            shutil.rmtree(self.home, ignore_errors=True)
