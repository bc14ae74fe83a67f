"""Runs the real qinghe executable from outside, as a person would.

A virtual X display, a fresh run-time folder, the program as its own process, the page read
through the engine's DevTools protocol on 127.0.0.1, and input sent as X events (xdotool) so it
passes through the program's own input handling. Standard library only.
"""

import base64
import contextlib
import ctypes
import http.client
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
from pathlib import Path

WINDOW_TITLE = "青禾通讯录"
LOGIN_PAGE = "登录页.htm"
MAIN_PAGE = "主页面.htm"


class DriverError(AssertionError):
    pass


def wait_until(probe, what, timeout=20.0, interval=0.1):
    """Polls probe() until it returns something truthy; fails naming what was awaited."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            result = probe()
            if result:
                return result
        except (OSError, DriverError, subprocess.CalledProcessError) as error:
            last_error = error
        time.sleep(interval)
    detail = f" (last error: {last_error})" if last_error else ""
    raise DriverError(f"timed out after {timeout:.0f} s waiting for {what}{detail}")


def die_with_driver():
    """Run in a child before it starts: the child ends when the driver does, even when the
    driver is killed (a test time-out), so no display or program is left behind."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGTERM)


def read_exactly(sock, count, peer):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise DriverError(f"{peer} closed the connection")
        data += chunk
    return data


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# --- The virtual display -------------------------------------------------------------------


class VirtualDisplay:
    """Xvfb on a display number it picks itself (-displayfd), so parallel runs never clash.
    Two servers starting at once may still race for a number: the loser is started again."""

    def __init__(self, width=1280, height=800, attempts=3):
        for _ in range(attempts):
            if self._start(width, height):
                return
        raise DriverError("Xvfb did not start")

    def _start(self, width, height):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_driver)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if number:
            self.number = int(number)
            self.name = f":{self.number}"
            with contextlib.suppress(DriverError):
                wait_until(self._accepts_clients, f"the display {self.name}", timeout=10)
                return True
        self.close()
        return False

    def _accepts_clients(self):
        if self.process.poll() is not None:
            raise DriverError("Xvfb ended")
        with X11Connection(self.number):
            return True

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def map_characters(self, text):
        """Gives the characters of text that the keyboard lacks keys of their own. xdotool
        would otherwise remap a key for each such character and map it back at once, and a
        program that reads the new map late types nothing or the wrong character."""
        with X11Connection(self.number) as x11:
            mapped = {sym for syms in x11.keyboard_mapping().values() for sym in syms}
            missing = sorted({0x1000000 + ord(c) for c in text if ord(c) > 0xFF} - mapped)
            if missing:
                x11.map_keysyms(missing)
            return bool(missing)

    def ping(self, window):
        with X11Connection(self.number) as x11:
            return x11.ping(window)

    def send_close_request(self, window):
        """Asks a window to close the way a window manager's close box does (WM_DELETE_WINDOW)."""
        with X11Connection(self.number) as x11:
            x11.send_delete_window(window)


class X11Connection:
    """Just enough of the X11 protocol to send a window its WM_DELETE_WINDOW message, as there
    is no window manager to do it and xdotool can only destroy windows, and to ping it."""

    def __init__(self, display_number):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(f"/tmp/.X11-unix/X{display_number}")
        self.sock.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
        status, _, _, _, extra_words = struct.unpack("<BBHHH", self._read(8))
        setup = self._read(extra_words * 4)
        if status != 1:
            raise DriverError("the X server refused the connection")
        self.min_keycode, self.max_keycode = setup[26], setup[27]
        vendor_length, formats = struct.unpack_from("<H", setup, 16)[0], setup[21]
        self.root = struct.unpack_from("<I", setup, 32 + (vendor_length + 3) // 4 * 4 + 8 * formats)[0]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.sock.close()

    def _read(self, count):
        return read_exactly(self.sock, count, "the X server")

    def _reply(self):
        while True:
            packet = self._read(32)
            if packet[0] == 1:
                return packet + self._read(struct.unpack_from("<I", packet, 4)[0] * 4)
            if packet[0] == 0:
                raise DriverError(f"X error {packet[1]}")

    def intern_atom(self, name):
        encoded = name.encode("ascii")
        padded = encoded + b"\0" * (-len(encoded) % 4)
        self.sock.sendall(struct.pack("<BBHHxx", 16, 0, 2 + len(padded) // 4, len(encoded)) + padded)
        return struct.unpack_from("<I", self._reply(), 8)[0]

    def keyboard_mapping(self):
        """{keycode: [keysyms]} of the whole keyboard."""
        count = self.max_keycode - self.min_keycode + 1
        self.sock.sendall(struct.pack("<BxHBBxx", 101, 2, self.min_keycode, count))
        reply = self._reply()
        per_keycode = reply[1]
        keysyms = struct.unpack_from(f"<{count * per_keycode}I", reply, 32)
        return {self.min_keycode + i: list(keysyms[i * per_keycode:(i + 1) * per_keycode])
                for i in range(count)}

    def map_keysyms(self, keysyms):
        """Puts each keysym on a key of its own that has none yet."""
        free = [code for code, syms in self.keyboard_mapping().items() if not any(syms)]
        if len(free) < len(keysyms):
            raise DriverError("not enough free keys for the characters to type")
        for code, keysym in zip(free, keysyms):
            self.sock.sendall(struct.pack("<BBHBBxxI", 100, 1, 3, code, 1, keysym))
        self._sync()

    def send_delete_window(self, window):
        protocols = self.intern_atom("WM_PROTOCOLS")
        delete = self.intern_atom("WM_DELETE_WINDOW")
        event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
        self.sock.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
        self._sync()

    def ping(self, window, timeout=20.0):
        """Sends window a _NET_WM_PING and waits for the program's answer on the root window;
        False when the window is gone. The program handles its events in order: once it
        answers, it has handled every key and click sent to it before."""
        protocols = self.intern_atom("WM_PROTOCOLS")
        ping = self.intern_atom("_NET_WM_PING")
        structure_notify = 0x20000
        self.sock.sendall(struct.pack("<BxHIII", 2, 4, self.root, 0x800, structure_notify))
        stamp = int(time.monotonic() * 1000) & 0xFFFFFFFF
        event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, ping, stamp, window, 0, 0)
        self.sock.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
        self.sock.settimeout(timeout)
        try:
            while True:
                packet = self._read(32)
                bad_window = 3
                if packet[0] == 0 and packet[1] == bad_window:
                    return False
                if packet[0] == 0:
                    raise DriverError(f"X error {packet[1]}")
                if packet[0] == 1:  # a reply carries more than its 32 bytes
                    self._read(struct.unpack_from("<I", packet, 4)[0] * 4)
                elif packet[0] & 0x7F == 33:
                    kind, answered, answered_stamp = struct.unpack_from("<III", packet, 8)
                    if kind == protocols and answered == ping and answered_stamp == stamp:
                        return True
        except socket.timeout:
            raise DriverError(f"window {window} did not answer a ping") from None

    def _sync(self):
        """A round trip (GetInputFocus): the server has carried out every request before."""
        self.sock.sendall(struct.pack("<BxH", 43, 1))
        self._reply()


# --- Input and windows through xdotool ---------------------------------------------------------


class Desktop:
    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display.name)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                              capture_output=True, text=True, timeout=30).stdout

    def find_windows(self, title):
        """Visible windows whose whole title is title."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                env=self.env, capture_output=True, text=True, timeout=30)
        return [int(line) for line in result.stdout.split()]

    def wait_window(self, title, timeout=30.0):
        return wait_until(lambda: self.find_windows(title), f"a window titled {title!r}",
                          timeout)[0]

    def wait_window_gone(self, title, timeout=20.0):
        wait_until(lambda: not self.find_windows(title), f"the window {title!r} to close", timeout)

    def window_name(self, window):
        """The caption a window manager shows: _NET_WM_NAME, which may differ from the
        WM_NAME that xdotool reads and searches."""
        shown = subprocess.run(["xprop", "-id", str(window), "_NET_WM_NAME"],
                               env=dict(self.env, LC_ALL="C.UTF-8"), check=True,
                               capture_output=True, text=True, timeout=30).stdout
        _, equals, quoted = shown.partition(" = ")
        return json.loads(quoted) if equals else self.xdotool("getwindowname", window).strip()

    def window_geometry(self, window):
        fields = dict(line.split("=", 1) for line in self.xdotool(
            "getwindowgeometry", "--shell", window).split())
        return int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"])

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", 1)

    def type(self, text):
        """Types text. Characters the keyboard lacks should be given keys before the program
        starts (VirtualDisplay.map_characters); any left get theirs here."""
        if self.display.map_characters(text):
            time.sleep(0.5)
        self.xdotool("type", "--delay", 40, text)

    def key(self, *keys):
        self.xdotool("key", "--delay", 40, *keys)

    def wheel(self, x, y, down):
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", 5 if down else 4)

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def screenshot(self, window, path):
        """The window as the screen shows it (ImageMagick's import)."""
        subprocess.run(["import", "-window", str(window), str(path)], env=self.env, check=True,
                       timeout=60)


# --- The DevTools protocol -------------------------------------------------------------------


class DevTools:
    """A minimal DevTools client: the page target's websocket, Runtime.evaluate and a count of
    the page loads the engine starts. It never sends an Origin header, so the engine accepts
    it without extra flags."""

    def __init__(self, port):
        self.port = port
        self.sock = None
        self.next_id = 0
        self.console = []
        # Document requests, one for every load and reload started, counted as their reports
        # arrive; reports come in the order the engine sends them, before any later answer.
        self.loads_started = 0

    def targets(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        try:
            connection.request("GET", "/json")
            return json.loads(connection.getresponse().read())
        finally:
            connection.close()

    def page_target(self):
        pages = [t for t in self.targets() if t.get("type") == "page"]
        return pages[0] if pages else None

    def connect(self, timeout=60.0):
        target = wait_until(self.page_target, "the DevTools page target", timeout, 0.2)
        path = target["webSocketDebuggerUrl"].split(str(self.port), 1)[1]
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
                          .encode())
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise DriverError("DevTools closed the websocket handshake")
            response += chunk
        if b" 101 " not in response.split(b"\r\n", 1)[0]:
            raise DriverError(f"DevTools refused the websocket: {response[:200]!r}")
        # Console messages of the page are kept, to be shown when a step fails.
        self.call("Runtime.enable")
        self.call("Network.enable")

    def close(self):
        if self.sock:
            self.sock.close()
            self.sock = None

    def _read(self, count):
        return read_exactly(self.sock, count, "DevTools")

    def _send_frame(self, opcode, payload):
        header = bytes([0x80 | opcode])
        if len(payload) < 126:
            header += bytes([0x80 | len(payload)])
        elif len(payload) < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
        mask = os.urandom(4)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _receive_message(self):
        message = b""
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(length)
            opcode = first & 0x0F
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode == 0x8:
                raise DriverError("DevTools closed the websocket")
            message += payload
            if first & 0x80:
                return json.loads(message)

    def call(self, method, **params):
        self.next_id += 1
        self._send_frame(0x1, json.dumps({"id": self.next_id, "method": method,
                                          "params": params}).encode())
        while True:
            message = self._receive_message()
            if message.get("method") == "Runtime.consoleAPICalled":
                self.console.append(" ".join(str(arg.get("value", arg.get("description")))
                                             for arg in message["params"]["args"]))
            if (message.get("method") == "Network.requestWillBeSent"
                    and message["params"].get("type") == "Document"):
                self.loads_started += 1
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise DriverError(f"{method}: {message['error']}")
                return message["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise DriverError(f"page script failed: {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def document_ready(self, page_file, element_id):
        """True once page_file is the shown document, complete and holding element_id."""
        script = ("decodeURIComponent(location.pathname).endsWith(%s) && "
                  "document.readyState === 'complete' && !!document.getElementById(%s)"
                  % (json.dumps(page_file), json.dumps(element_id)))
        return self.evaluate(script)


# --- Steps ------------------------------------------------------------------------------------


def run_steps(steps, report_failure):
    """Runs the (name, step) pairs in order, printing the time each took. At the first failure
    it calls report_failure(name) inside the handler, so the traceback is at hand, and stops.
    True when every step passed."""
    for name, step in steps:
        began = time.monotonic()
        try:
            step()
        except Exception:
            report_failure(name)
            return False
        print(f"ok  {name} ({time.monotonic() - began:.1f} s)", flush=True)
    print(f"{len(steps)} passed, 0 failed")
    return True


# --- The program in a fresh run-time folder --------------------------------------------------


def make_runtime_folder(build_bin, user, password):
    """Copies the built run-time folder, without any settings or database of earlier runs, and
    makes a database with its first user."""
    folder = Path(tempfile.mkdtemp(prefix="qinghe-e2e-"))
    for entry in Path(build_bin).iterdir():
        if entry.name in ("config.ini", "数据"):
            continue
        if entry.is_dir():
            shutil.copytree(entry, folder / entry.name)
        else:
            shutil.copy2(entry, folder / entry.name)
    (folder / "数据").mkdir()
    env = dict(os.environ, QINGHE_USER=user, QINGHE_PASSWORD=password)
    subprocess.run([str(folder / "qinghe-newdb")], cwd=folder, env=env, check=True,
                   capture_output=True, timeout=60)
    return folder


def write_config(folder, text):
    """config.ini as a user would edit it: code page 936, Windows line ends."""
    (folder / "config.ini").write_bytes(text.replace("\n", "\r\n").encode("gb18030"))


def read_config(folder):
    """config.ini as {section: {key: value}}."""
    sections, current = {}, None
    path = folder / "config.ini"
    if not path.exists():
        return sections
    for line in path.read_bytes().decode("gb18030").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif "=" in line and current is not None:
            key, value = line.split("=", 1)
            current[key] = value
    return sections


@contextlib.contextmanager
def running_program(folder, display, devtools_port, platform=None, program=None, sandbox=False,
                    arguments=()):
    """Starts program (folder/qinghe unless given) with its arguments, folder as current
    directory and its DevTools port on 127.0.0.1; the engine's sandbox stays on only when asked
    (root needs it off). Yields the process; kills it if it is still running when the block
    ends."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("QT_QPA_PLATFORM", "QTWEBENGINE_DISABLE_SANDBOX")}
    if not sandbox:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    env.update(QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{devtools_port}",
               QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-background-networking")
    if display is not None:
        env["DISPLAY"] = display.name
    if platform:
        env["QT_QPA_PLATFORM"] = platform
    log = open(folder / "qinghe.log", "wb")
    process = subprocess.Popen([str(program or folder / "qinghe"), *arguments], cwd=folder, env=env,
                               stdout=log, stderr=subprocess.STDOUT, preexec_fn=die_with_driver)
    try:
        yield process
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        log.close()
