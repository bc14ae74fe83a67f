#!/usr/bin/env python3
"""The installed program as a newcomer meets it: a fresh home folder, the first-start dialog,
the first user, logging in, a contact typed in, closing. Afterwards the database and the
settings are in the XDG folders of that home and nothing was written under the prefix.

Usage: installed_test.py <installed program, e.g. /usr/bin/qinghe>
Run it as an ordinary user whose HOME is a fresh folder; the engine's sandbox stays on.
With QINGHE_SCREENSHOT_DIR set, the first-start dialog and the main page with the new contact
are also saved there as first-start.png and installed-main.png (needs ImageMagick's import);
QT_SCALE_FACTOR=2 shows them at 200 %.
"""

import os
import sqlite3
import sys
import time
import traceback
from pathlib import Path

from qinghe_driver import (LOGIN_PAGE, MAIN_PAGE, WINDOW_TITLE, Desktop, DevTools, VirtualDisplay,
                           free_port, read_config, run_steps, running_program, wait_until)

FIRST_START_TITLE = "创建通讯录"
USER, PASSWORD = "新用户", "pw,<1>"
NAME, MOBILE = "王小明", "13900000000"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def files_under(prefix):
    """{path: (size, mtime)} of what the package put under the prefix."""
    roots = [prefix / "share" / "qinghe", prefix / "bin" / "qinghe", prefix / "bin" / "qinghe-newdb"]
    found = {}
    for root in roots:
        for path in [root, *root.rglob("*")] if root.is_dir() else [root]:
            info = path.stat()
            found[str(path)] = (info.st_size, info.st_mtime_ns)
    return found


class Newcomer:
    def __init__(self, program):
        self.program = Path(program)
        self.prefix = self.program.parent.parent
        self.home = Path(os.environ["HOME"])
        self.database = self.home / ".local" / "share" / "qinghe" / "数据" / "ZeDeriza.mdb"
        self.settings = self.home / ".config" / "qinghe"
        self.display = VirtualDisplay(1920, 1200)
        self.display.map_characters(USER + NAME)
        self.desktop = Desktop(self.display)
        self.devtools = DevTools(free_port())
        self.window = None
        self.before = files_under(self.prefix)
        self.screenshots = os.environ.get("QINGHE_SCREENSHOT_DIR")

    def close(self):
        self.devtools.close()
        self.display.close()

    def screenshot(self, window, name):
        if self.screenshots:
            time.sleep(1.0)
            self.desktop.screenshot(window, Path(self.screenshots) / name)

    def page(self, script):
        return self.devtools.evaluate(script)

    def focused_id(self):
        return self.page("document.activeElement && document.activeElement.id")

    def click(self, selector):
        x, y, _, _ = self.desktop.window_geometry(self.window)
        # Page coordinates are CSS pixels: at 200 % a screen pixel is half of one.
        point = self.page("(r => [(r.left + r.width / 2) * devicePixelRatio,"
                          " (r.top + r.height / 2) * devicePixelRatio])"
                          f"(document.querySelector({selector!r}).getBoundingClientRect())")
        self.desktop.click(x + round(point[0]), y + round(point[1]))

    def contact(self):
        if not self.database.exists():
            return None
        with sqlite3.connect(f"file:{self.database}?mode=ro", uri=True, timeout=10) as db:
            rows = db.execute('SELECT "姓名", "手机" FROM 通讯录表').fetchall()
        db.close()
        return rows


def first_start(s, process):
    def dialog_of_running_program():
        check(process.poll() is None, f"the program ended with code {process.returncode}")
        return s.desktop.find_windows(FIRST_START_TITLE)

    dialog = wait_until(dialog_of_running_program, "the first-start dialog", timeout=60)[0]
    check(not s.desktop.find_windows(WINDOW_TITLE), "no main window before the book exists")
    s.desktop.focus(dialog)
    s.screenshot(dialog, "first-start.png")
    # Tab moves from field to field; Enter presses the default button, 创建.
    s.desktop.type(USER)
    s.desktop.key("Tab")
    s.desktop.type(PASSWORD)
    s.desktop.key("Tab")
    s.desktop.type(PASSWORD)
    s.desktop.key("Return")
    s.desktop.wait_window_gone(FIRST_START_TITLE)
    check(s.database.is_file(), f"the database at {s.database}")


def log_in(s, process):
    def window_of_running_program():
        check(process.poll() is None, f"the program ended with code {process.returncode}")
        return s.desktop.find_windows(WINDOW_TITLE)

    s.window = wait_until(window_of_running_program, "the main window", timeout=60)[0]
    s.devtools.connect()
    wait_until(lambda: s.devtools.document_ready(LOGIN_PAGE, "KU_LoginName"), "the login page", 60)
    wait_until(lambda: s.focused_id() == "KU_LoginName", "the name field to get the focus")
    s.click("#KU_LoginName")
    s.desktop.type(USER)
    s.click("#KU_LoginPassword")
    s.desktop.type(PASSWORD)
    s.click("#KU_LoginBtn")
    wait_until(lambda: s.devtools.document_ready(MAIN_PAGE, "KU_FriendList1"), "the main page", 60)
    wait_until(lambda: s.page("Array.from(document.getElementById('KU_MsgType').options)"
                              ".map(o => o.text).join(',')") == "基本资料,详细资料,全部",
               "the starter information categories")


def engine_processes():
    """{pid: seccomp mode} of this user's browser engine processes. Page processes are forked
    from a zygote and keep its command line; mode 2 is the sandbox's system call filter."""
    found = {}
    for entry in Path("/proc").iterdir():
        try:
            command = (entry / "cmdline").read_bytes().split(b"\0")
            status = (entry / "status").read_text()
        except OSError:
            continue
        if entry.stat().st_uid == os.getuid() and command[0].endswith(b"QtWebEngineProcess"):
            check(b"--no-sandbox" not in command, f"engine process {entry.name} without the sandbox")
            found[entry.name] = next(line.split()[1] for line in status.splitlines()
                                     if line.startswith("Seccomp:"))
    return found


def sandbox(s):
    found = engine_processes()
    check("2" in found.values(), f"a page process under the sandbox's filter: {found}")
    print(f"    sandbox on: engine processes and their seccomp modes {found}", flush=True)


def new_contact(s):
    s.click("#KU_NewManBtn")
    inputs = "document.querySelectorAll('#KU_FriendList1 input')"
    wait_until(lambda: s.page(f"{inputs}.length") == 6, "an input for each field of 基本资料")
    s.click("#KU_FriendList1 tr:nth-child(1) input")
    s.desktop.type(NAME)
    s.desktop.key("Return")
    s.desktop.type(MOBILE)
    wait_until(lambda: s.page(f"{inputs}[1].value") == MOBILE, "the typed mobile number", 5)
    s.click("#KU_Edit1")
    wait_until(lambda: s.contact() == [(NAME, MOBILE)], "the contact in the database")
    wait_until(lambda: NAME in s.page("document.getElementById('KU_FriendList1').innerText"),
               "the new contact on the page")
    s.screenshot(s.window, "installed-main.png")


def close(s, process):
    s.display.send_close_request(s.window)
    wait_until(lambda: process.poll() is not None, "the program to end", timeout=30)
    check(process.returncode == 0, f"exit code {process.returncode}")
    main_window = read_config(s.settings).get("主窗口", {})
    check(sorted(main_window) == ["height", "left", "top", "width", "windowState"],
          f"[主窗口] in {s.settings / 'config.ini'}: {main_window}")
    check(files_under(s.prefix) == s.before, f"nothing written under {s.prefix}")


def report_failure(s, process, name):
    print(f"FAILED at step {name!r}:", flush=True)
    traceback.print_exc()
    if process.poll() is None:
        s.desktop.screenshot("root", s.home / "failure.png")
        print(f"screenshot: {s.home / 'failure.png'}")
    log = (s.home / "qinghe.log").read_text(errors="replace").splitlines()
    print("the program's last output:", *log[-20:], sep="\n  ")


def run(program):
    s = Newcomer(program)
    try:
        with running_program(s.home, s.display, s.devtools.port, program=program,
                             sandbox=True) as process:
            steps = [("first start", lambda: first_start(s, process)),
                     ("log in", lambda: log_in(s, process)),
                     ("sandbox", lambda: sandbox(s)),
                     ("new contact", lambda: new_contact(s)),
                     ("close", lambda: close(s, process))]
            return 0 if run_steps(steps, lambda name: report_failure(s, process, name)) else 1
    finally:
        s.close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(run(sys.argv[1]))
