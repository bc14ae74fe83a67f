#!/usr/bin/env python3
"""The whole program as a user runs it: log in (a wrong password first), the options dialog,
a new contact, an edit, paging, a search, a deletion, closing the window.

Usage: e2e_test.py <run-time folder of the build>
With QINGHE_SCREENSHOT_DIR set, the login and main pages are also saved there as
login.png and main.png (needs ImageMagick's import).
"""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import time
import traceback
from pathlib import Path

from qinghe_driver import (LOGIN_PAGE, MAIN_PAGE, WINDOW_TITLE, Desktop, DevTools, DriverError,
                           VirtualDisplay, free_port, make_runtime_folder, read_config,
                           run_steps, running_program, wait_until, write_config)

USER, PASSWORD = "tester", "s3cret"
DIALOG_TITLE = "青禾通讯录选项设置"

# Seven contacts, so that page 1 shows ids 5 … 1 and page 2 ids 7, 6.
CONTACTS = [
    ("张三", "13812340001", "zhangsan@qinghe.cn"),
    ("李四", "13812340002", "lisi@qinghe.cn"),
    ("王五", "13812340003", "wangwu@qinghe.cn"),
    ("赵六", "13812340004", "zhaoliu@qinghe.cn"),
    ("钱七", "13812340005", "qianqi@qinghe.cn"),
    ("孙八", "13812340006", "sunba@qinghe.cn"),
    ("周九", "13812340007", "zhoujiu@qinghe.cn"),
]
FIELDS = ["姓名", "手机", "电子邮件"]
# What is typed in Chinese; its characters get keys before the program starts.
TYPED_CHINESE = ["备注", "同事", "王小明", "小明"]
PAGE_ONE = ["钱七", "赵六", "王五", "李四", "张三"]
PAGE_TWO = ["王小明", "周九", "孙八"]

# Places of the options dialog's controls, in the coordinates of a tab page (they are laid out
# at fixed positions), and the offset of a tab page inside the dialog.
TAB_PAGE_ORIGIN = (8 + 2, 8 + 27)
FIELD_NAME_EDIT = (185 + 8 + 40, 293 + 11)
FIELD_SIZE_EDIT = (185 + 8 + 161 - 57 + 28, 266 + 11)
FIELD_ADD_BUTTON = (185 + 8 + 12, 319 + 12)
FRIEND_TYPE_EDIT = (376 + 8 + 40, 293 + 11)
FRIEND_TYPE_ADD_BUTTON = (376 + 8 + 12, 319 + 12)
CLOSE_BUTTON_IN_DIALOG = (256 + 37, 416 + 12)


def prepare_database(path):
    """An information category with three text fields, a contact category and seven contacts,
    written while the program is not running."""
    with sqlite3.connect(path) as db:
        db.execute("INSERT INTO 资料分类表 (类别名) VALUES ('基本资料')")
        db.execute("INSERT INTO 联系人分类表 (类别名) VALUES ('朋友')")
        for order, field in enumerate(FIELDS):
            db.execute(f'ALTER TABLE 通讯录表 ADD COLUMN "{field}" VARCHAR(30) NULL')
            db.execute("INSERT INTO 资料分类对照表 VALUES (?, 1, ?)", (field, order))
        for contact in CONTACTS:
            db.execute('INSERT INTO 通讯录表 (类别ID, "姓名", "手机", "电子邮件") VALUES (1, ?, ?, ?)',
                       contact)
    db.close()


class Scenario:
    def __init__(self, build_bin):
        self.folder = make_runtime_folder(build_bin, USER, PASSWORD)
        self.database = self.folder / "数据" / "ZeDeriza.mdb"
        self.screenshots = os.environ.get("QINGHE_SCREENSHOT_DIR")
        prepare_database(self.database)
        write_config(self.folder, "[搜索设置]\n条件1=姓名\n")
        self.display = VirtualDisplay()
        self.display.map_characters("".join(TYPED_CHINESE))
        self.desktop = Desktop(self.display)
        self.devtools = DevTools(free_port())
        self.window = None
        self.fields = list(FIELDS)

    def close(self):
        self.devtools.close()
        self.display.close()

    # --- What a person sees ----------------------------------------------------------------

    def page(self, script):
        return self.devtools.evaluate(script)

    def page_text(self):
        return self.page("document.body.innerText")

    def card_text(self, slot):
        return self.page(f"document.getElementById('KU_FriendList{slot}').innerText")

    def inputs_in_card_one(self):
        return self.page("document.querySelectorAll('#KU_FriendList1 input').length")

    def cards(self):
        return [self.card_text(slot) for slot in range(1, 6)]

    def _cards_show(self, names):
        for slot, text in enumerate(self.cards()):
            if slot >= len(names):
                if "姓名：" in text:
                    return False
            elif f"姓名：{names[slot]}" not in text or not all(
                    f"{field}：" in text for field in self.fields):
                return False
        return True

    def wait_cards(self, names, what):
        """Waits until the cards show exactly these contacts, every field written, newest
        first, the other cards empty: the page writes them one cell at a time."""
        try:
            wait_until(lambda: self._cards_show(names), what)
        except DriverError as error:
            raise DriverError(f"{error}; the cards read {self.cards()!r}") from None

    def focused_id(self):
        return self.page("document.activeElement && document.activeElement.id")

    def value_of(self, element_id):
        return self.page(f"document.getElementById({json.dumps(element_id)}).value")

    def options_of(self, select_id):
        return self.page(f"Array.from(document.getElementById({json.dumps(select_id)}).options)"
                         ".map(o => o.text)")

    def selected_text(self, select_id):
        return self.page(f"(s => s.selectedIndex < 0 ? '' : s.options[s.selectedIndex].text)"
                         f"(document.getElementById({json.dumps(select_id)}))")

    def caption(self):
        return self.desktop.window_name(self.window)

    # --- What a person does ----------------------------------------------------------------

    def _element_point(self, selector):
        """The screen point at the middle of the element, or the wheel direction that brings
        it out from under the sticky header or the window's edge."""
        found = self.page("""(() => {
            const el = document.querySelector(%s);
            if (!el) return null;
            const r = el.getBoundingClientRect();
            const x = r.left + r.width / 2, y = r.top + r.height / 2;
            const hit = document.elementFromPoint(x, y);
            return {x, y, visible: !!hit && (el === hit || el.contains(hit) || hit.contains(el)),
                    below: y > innerHeight / 2};
        })()""" % json.dumps(selector))
        if found is None:
            raise DriverError(f"no element {selector} on the page")
        return found

    def click_element(self, selector):
        win_x, win_y, width, height = self.desktop.window_geometry(self.window)
        # The browser view fills the window from its top-left corner, above the status bar.
        for _ in range(30):
            found = self._element_point(selector)
            if found["visible"]:
                self.desktop.click(win_x + round(found["x"]), win_y + round(found["y"]))
                return
            self.desktop.wheel(win_x + width // 2, win_y + height // 2, found["below"])
            time.sleep(0.15)
        raise DriverError(f"could not scroll {selector} into view")

    def click(self, element_id):
        self.click_element("#" + element_id)

    def type_checked(self, text):
        """Types into the focused page field and waits until the field holds exactly text."""
        self.desktop.type(text)
        wait_until(lambda: self.page("document.activeElement.value") == text,
                   f"{text!r} in the field", timeout=5)

    def wait_stored(self, probe, what):
        """Waits for probe(); a store or page failure box fails at once, with what card 1 held."""
        began = time.monotonic()

        def stored_or_refused():
            if self.desktop.find_windows("操作失败"):
                raise AssertionError(
                    f"an 操作失败 box {time.monotonic() - began:.1f} s after the click, instead "
                    f"of {what}; card 1 held: "
                    f"{self.page('document.getElementById(`KU_FriendList1`).outerHTML')}")
            return probe()

        return wait_until(stored_or_refused, what)

    def click_in_dialog(self, dialog, point, in_tab_page=True):
        x, y, _, _ = self.desktop.window_geometry(dialog)
        if in_tab_page:
            x, y = x + TAB_PAGE_ORIGIN[0], y + TAB_PAGE_ORIGIN[1]
        self.desktop.click(x + point[0], y + point[1])

    def answer_box(self, caption, *keys):
        box = self.desktop.wait_window(caption)
        check_equal(self.desktop.window_name(box), caption, "caption of the box")
        self.desktop.focus(box)
        self.desktop.key(*keys)
        return box

    def wait_page(self, page_file, element_id, timeout=60.0):
        wait_until(lambda: self.devtools.document_ready(page_file, element_id),
                   f"{page_file} to be complete", timeout)

    def screenshot(self, name):
        if self.screenshots:
            # Let the engine paint the last changes before the screen is read.
            time.sleep(1.0)
            self.desktop.screenshot(self.window, Path(self.screenshots) / name)

    # --- What is stored --------------------------------------------------------------------

    def rows(self, sql, *params):
        with sqlite3.connect(f"file:{self.database}?mode=ro", uri=True, timeout=10) as db:
            result = db.execute(sql, params).fetchall()
        db.close()
        return result

    def columns(self):
        return {row[1]: row[2] for row in self.rows("PRAGMA table_info(通讯录表)")}

    def contact(self, name):
        found = self.rows('SELECT 类别ID, "姓名", "手机", "电子邮件", "备注" FROM 通讯录表 '
                          'WHERE "姓名" = ?', name)
        return found[0] if found else None


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def check_equal(actual, expected, what):
    check(actual == expected, f"{what}: expected {expected!r}, got {actual!r}")


# --- The steps ---------------------------------------------------------------------------------


def start(s, process):
    def window_of_running_program():
        check(process.poll() is None, f"the program ended with code {process.returncode}")
        return s.desktop.find_windows(WINDOW_TITLE)

    s.window = wait_until(window_of_running_program, "the main window", timeout=60)[0]
    s.devtools.connect()
    s.wait_page(LOGIN_PAGE, "KU_LoginName")
    # The login controller focuses the name field once it has bound the page.
    wait_until(lambda: s.focused_id() == "KU_LoginName", "the name field to get the focus")
    check_equal(s.caption(), WINDOW_TITLE, "window caption")
    check("请输入用户名和密码登录" in s.page_text(), "the login page shows its prompt")
    check(process.poll() is None, "the program runs")
    s.screenshot("login.png")


def wrong_password(s):
    s.click("KU_LoginName")
    s.desktop.type(USER)
    # Enter moves on to the next field instead of acting.
    s.desktop.key("Return")
    wait_until(lambda: s.focused_id() == "KU_LoginPassword", "Enter to move to the password")
    s.desktop.type("wrong")
    s.click("KU_DecryptPassword")
    s.desktop.type("jiemi")
    s.click("KU_LoginBtn")

    box = s.desktop.wait_window("登录失败")
    check_equal(s.desktop.window_name(box), "登录失败", "caption of the login failure box")
    s.desktop.focus(box)
    # Enter presses the box's button, as in any message box.
    s.desktop.key("Return")
    s.desktop.wait_window_gone("登录失败")

    wait_until(lambda: s.focused_id() == "KU_LoginName", "the focus back on the name")
    check_equal(s.value_of("KU_LoginName"), "", "name after a failed login")
    check_equal(s.value_of("KU_LoginPassword"), "", "password after a failed login")
    check_equal(s.value_of("KU_DecryptPassword"), "jiemi", "decrypt password after a failed login")
    check(LOGIN_PAGE in s.page("decodeURIComponent(location.pathname)"), "still the login page")


def right_password(s):
    s.click("KU_LoginName")
    s.desktop.type(USER)
    s.click("KU_LoginPassword")
    s.desktop.type(PASSWORD)
    s.click("KU_LoginBtn")
    s.wait_page(MAIN_PAGE, "KU_FriendList1")
    # Page 1 holds the five oldest contacts, newest first.
    s.wait_cards(PAGE_ONE, "the first page of contacts")
    check_equal(s.caption(), WINDOW_TITLE, "window caption on the main page")
    check("电子邮件：qianqi@qinghe.cn" in s.card_text(1), "card 1 shows every field")
    check_equal(s.options_of("KU_MsgType"), ["基本资料", "全部"], "information categories")
    check_equal(s.options_of("KU_FriendType"), ["朋友", "未分类", "全部"], "contact categories")
    check_equal(s.selected_text("KU_FriendType"), "朋友", "first contact category chosen")
    check_equal(s.page("document.querySelectorAll('#KU_SearchBar td')[1].innerText").strip(),
                "姓名:", "label of search condition 1")
    # The login controller saved its window when it handed over.
    login_window = read_config(s.folder).get("登录窗口", {})
    check_equal(sorted(login_window), ["height", "left", "top", "width", "windowState"],
                "keys of [登录窗口]")
    s.screenshot("main.png")


def options_dialog(s):
    s.click("KU_OptionSetupBtn")
    dialog = s.desktop.wait_window(DIALOG_TITLE)
    check_equal(s.desktop.window_name(dialog), DIALOG_TITLE, "caption of the options dialog")
    # The first information category and its first field are chosen when the dialog opens:
    # their names stand in the edits, and the new field joins that category.
    s.click_in_dialog(dialog, FIELD_NAME_EDIT)
    s.desktop.key("ctrl+a")
    s.desktop.type("备注")
    s.click_in_dialog(dialog, FIELD_SIZE_EDIT)
    s.desktop.key("ctrl+a")
    s.desktop.type("40")
    s.click_in_dialog(dialog, FIELD_ADD_BUTTON)
    wait_until(lambda: "备注" in s.columns(), "the column 备注")
    s.click_in_dialog(dialog, FRIEND_TYPE_EDIT)
    s.desktop.key("ctrl+a")
    s.desktop.type("同事")
    s.click_in_dialog(dialog, FRIEND_TYPE_ADD_BUTTON)
    wait_until(lambda: s.rows("SELECT 1 FROM 联系人分类表 WHERE 类别名 = '同事'"),
               "the contact category 同事")
    s.click_in_dialog(dialog, CLOSE_BUTTON_IN_DIALOG, in_tab_page=False)
    s.desktop.wait_window_gone(DIALOG_TITLE)

    check_equal(s.columns()["备注"], "VARCHAR(40)", "declared type of the new column")
    check_equal(s.rows("SELECT 分类ID, 显示次序 FROM 资料分类对照表 WHERE 字段名 = '备注'"),
                [(1, 3)], "catalogue row of 备注")
    # Closing the dialog reloads the page, which shows what changed.
    wait_until(lambda: "同事" in s.options_of("KU_FriendType"), "同事 in the category list")
    s.fields.append("备注")
    s.wait_cards(PAGE_ONE, "the new field on the cards")
    check_equal(s.options_of("KU_FriendType"), ["朋友", "同事", "未分类", "全部"],
                "contact categories")


def new_contact(s):
    s.click("KU_NewManBtn")
    wait_until(lambda: s.inputs_in_card_one() == 4,
               "the entry row with an input per field")
    check_equal(s.options_of("KU_FriendType"), ["朋友", "同事"], "categories while entering")
    check("添加" in s.card_text(1) and "取消" in s.card_text(1), "the add and cancel cells")
    s.click_element("#KU_FriendList1 tr:nth-child(1) input")
    s.type_checked("王小明")
    s.desktop.key("Return")
    wait_until(lambda: s.page("document.activeElement === "
                              "document.querySelectorAll('#KU_FriendList1 input')[1]"),
               "Enter to move to the next input")
    s.desktop.type("13900000000")
    s.click_element("#KU_FriendList1 tr:nth-child(3) input")
    s.desktop.type("xiaoming@qinghe.cn")
    s.click("KU_Edit1")
    s.wait_stored(lambda: s.contact("王小明"), "the new contact in the database")
    check_equal(s.contact("王小明")[:4], (1, "王小明", "13900000000", "xiaoming@qinghe.cn"),
                "stored new contact")
    check_equal(s.rows("SELECT count(*) FROM 通讯录表"), [(8,)], "contacts after adding")
    # The page reloads on the last page, where the new contact sits.
    s.wait_cards(PAGE_TWO, "the last page, with the new contact")
    check_equal(s.inputs_in_card_one(), 0,
                "inputs after adding")


def check_no_reload(s, button, what, then, cards, shown):
    """Clicks button, which must not load the page, then then, which loads it once: of the
    loads the engine reports up to the second click's page, only that one may be."""
    started = s.devtools.loads_started
    s.click(button)
    s.click(then)
    s.wait_cards(cards, shown)
    check_equal(s.devtools.loads_started - started, 1, f"loads after {what} and a page turn")


def paging(s):
    s.click("KU_PrePage")
    s.wait_cards(PAGE_ONE, "page 1: the five oldest contacts")
    s.click("KU_NextPage")
    s.wait_cards(PAGE_TWO, "page 2: ids 8, 7, 6, two empty cards")

    check_no_reload(s, "KU_NextPage", "next page on the last page", "KU_PrePage", PAGE_ONE,
                    "page 1 again")
    check_no_reload(s, "KU_PrePage", "previous page on page 1", "KU_NextPage", PAGE_TWO,
                    "page 2 again")


def edit_contact(s):
    s.click("KU_Edit1")
    wait_until(lambda: s.inputs_in_card_one() == 4,
               "the card in edit mode")
    check("确定" in s.card_text(1), "the confirm cell")
    s.click_element("#KU_FriendList1 tr:nth-child(2) input")
    s.desktop.key("ctrl+a")
    s.desktop.type("13911112222")
    s.click("KU_Edit1")
    s.wait_stored(lambda: "手机：13911112222" in s.card_text(1), "the edited value shown as text")
    # The card is written back one cell at a time: wait for the last one.
    wait_until(lambda: s.inputs_in_card_one() == 0, "no inputs left after saving")
    check_equal(s.contact("王小明")[2], "13911112222", "stored edited value")
    check_equal(s.contact("王小明")[0], 1, "category kept by the edit")


def search(s):
    s.click("KU_SearchEd1")
    s.type_checked("小明")
    s.click("KU_SearchBtn")
    s.wait_cards(["王小明"], "the search result")
    check_equal(s.selected_text("KU_FriendType"), "全部", "a search covers every category")


def delete_contact(s):
    s.click("KU_Delete1")
    # The question box offers 确定 first; Enter presses it.
    s.answer_box("询问", "Return")
    s.desktop.wait_window_gone("询问")
    wait_until(lambda: not s.contact("王小明"), "the contact gone from the database")
    check_equal(s.rows("SELECT count(*) FROM 通讯录表"), [(7,)], "contacts after deleting")
    # The reloaded search result is empty: the cards stay as the page file has them.
    s.wait_cards([], "an empty search result")
    s.click("KU_RefreshBtn")
    s.wait_cards(PAGE_TWO[1:], "browsing page 2 again")


def close_window(s, process):
    s.display.send_close_request(s.window)
    wait_until(lambda: process.poll() is not None, "the program to end", timeout=30)
    check_equal(process.returncode, 0, "exit code")
    config = read_config(s.folder)
    main_window = config.get("主窗口", {})
    check_equal([main_window.get(k) for k in ("windowState", "width", "height")],
                ["0", "788", "550"], "saved main window")
    check_equal(config.get("搜索设置", {}).get("条件1"), "姓名", "search condition kept")


def report_failure(s, process, name):
    print(f"FAILED at step {name!r}:", flush=True)
    traceback.print_exc()
    if s.window and process.poll() is None:
        failure_shot = s.folder / "failure.png"
        try:
            s.desktop.screenshot("root", failure_shot)
            print(f"screenshot: {failure_shot}")
        except (OSError, subprocess.SubprocessError) as error:
            print(f"no screenshot: {error}")
    print("the page's console:", *s.devtools.console[-15:], sep="\n  ")
    log = (s.folder / "qinghe.log").read_text(errors="replace").splitlines()
    print("the program's last output:", *log[-15:], sep="\n  ")
    print(f"run-time folder kept: {s.folder}")


def run(build_bin):
    s = Scenario(build_bin)
    try:
        with running_program(s.folder, s.display, s.devtools.port) as process:
            steps = [("start", lambda: start(s, process)),
                     ("wrong password", lambda: wrong_password(s)),
                     ("right password", lambda: right_password(s)),
                     ("options dialog", lambda: options_dialog(s)),
                     ("new contact", lambda: new_contact(s)),
                     ("paging", lambda: paging(s)),
                     ("edit", lambda: edit_contact(s)),
                     ("search", lambda: search(s)),
                     ("delete", lambda: delete_contact(s)),
                     ("close", lambda: close_window(s, process))]
            if not run_steps(steps, lambda name: report_failure(s, process, name)):
                return 1
        shutil.rmtree(s.folder, ignore_errors=True)
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(run(sys.argv[1]))
