"""The screen of the week test: an X server, a window manager, the program's
windows as the probe reports them, and xdotool as the hands of the operator.

A step that fails raises StepFailed with what was expected and what the
screen showed; the driver adds the day and the step.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import time

WIDTH, HEIGHT = 1366, 768


class StepFailed(Exception):
    pass


# Words of Qt's own English texts (buttons, boxes, dialogs, menus) that must
# never be left on a Bulgarian screen, and whole English window titles.
ENGLISH_WORDS = {
    "ok", "cancel", "yes", "no", "apply", "close", "save", "open", "help", "reset", "discard", "abort", "retry",
    "ignore", "print", "preview", "page", "pages", "file", "settings", "network", "upload", "error", "warning",
    "information", "question", "details", "show", "hide", "browse", "select", "all", "none", "options", "next",
    "back", "finish", "delete", "remove", "add", "edit", "search", "find", "copy", "paste", "cut", "undo", "redo",
    "restore", "minimize", "maximize", "zoom", "fit", "width", "landscape", "portrait", "first", "last",
    "previous", "export", "import", "done", "test", "default", "loading", "please", "wait", "unknown",
}
# Latin words a Bulgarian screen rightly shows (units, file kinds, shop data typed as Latin).
LATIN_ALLOWED = {"pdf", "csv", "xml", "sql", "egn", "bg", "vat", "id", "ip", "mail", "e", "www", "http", "https",
                 "iban", "bic", "swift", "ok", "eur", "bgn", "usd", "default"}
_LATIN_WORD = re.compile(r"[A-Za-z]{2,}")
# English still on screen that an open issue names and another branch mends:
# reported on every run, not failed; remove an entry once its fix is merged.
KNOWN_ENGLISH = {}


KNOWN_SEEN = set()


def same_value(shown, typed):
    """A field shows what was typed (a number perhaps with the window's decimals)."""
    if shown == typed:
        return True
    try:
        return abs(float(shown.replace(",", ".")) - float(typed.replace(",", "."))) < 1e-9
    except ValueError:
        return False


def english_words(text):
    """The English words of Qt's vocabulary in a visible text."""
    text = re.sub(r"&(?=\w)", "", text or "")
    if "://" in text or "/" in text and " " not in text:
        return []   # a path or an address
    found = []
    if text.strip() in KNOWN_ENGLISH:
        KNOWN_SEEN.add(text.strip())
        return []
    for w in _LATIN_WORD.findall(text):
        lw = w.lower()
        if lw in ENGLISH_WORDS and lw not in LATIN_ALLOWED:
            found.append(w)
    return found


def _inside(r, outer):
    return r[0] >= outer[0] and r[1] >= outer[1] and r[0] + r[2] <= outer[0] + outer[2] and r[1] + r[3] <= outer[1] + outer[3]


class Screen:
    def __init__(self, out_dir, display=None, visible=False):
        self.out_dir = out_dir
        self.procs = []
        self.shot_no = 0
        self.probe_dir = os.path.join(out_dir, "probe")
        os.makedirs(self.probe_dir, exist_ok=True)
        if visible:
            # a display the developer watches (docs/week.md)
            self.display = os.environ["DISPLAY"]
        else:
            try:
                self.display = self._start_xvfb(display)
                self._spawn(["openbox", "--sm-disable"], os.path.join(out_dir, "openbox.log"))
                self._wait_wm()
            except BaseException:
                self.stop()
                raise
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("QT_QPA_PLATFORM", None)   # the real X server, not offscreen

    # --- the X server and the window manager --------------------------------------------------
    def _spawn(self, args, log):
        p = subprocess.Popen(args, stdout=open(log, "wb"), stderr=subprocess.STDOUT,
                             env=dict(os.environ, DISPLAY=getattr(self, "display", "")), start_new_session=True)
        self.procs.append(p)
        return p

    def _start_xvfb(self, display):
        log = open(os.path.join(self.out_dir, "xvfb.log"), "wb")
        if display:
            p = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp"],
                                 stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        else:
            r, w = os.pipe()
            p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                                  "-nolisten", "tcp"], stdout=log, stderr=subprocess.STDOUT, pass_fds=(w,),
                                 start_new_session=True)
            os.close(w)
            num = b""
            deadline = time.time() + 20
            while not num.endswith(b"\n") and time.time() < deadline:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                num += chunk
            os.close(r)
            display = ":" + num.decode().strip()
        self.procs.append(p)
        for _ in range(300):
            if subprocess.run(["xdpyinfo", "-display", display], capture_output=True).returncode == 0:
                return display
            time.sleep(0.1)
        raise StepFailed(f"Xvfb {display} did not start")

    def _wait_wm(self):
        for _ in range(300):
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True,
                               env=dict(os.environ, DISPLAY=self.display))
            if "window id" in r.stdout:
                return
            time.sleep(0.1)
        raise StepFailed("openbox did not start")

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()

    # --- what is on the screen ----------------------------------------------------------------
    def look(self, timeout=30):
        """The program's visible windows, as the probe sees them now (asked again every
        few seconds: a busy machine may keep the program from answering for a while)."""
        ans = os.path.join(self.probe_dir, "screen.json")
        req = os.path.join(self.probe_dir, "req")
        if os.path.exists(ans):
            os.remove(ans)
        deadline = time.time() + timeout
        asked = 0
        while time.time() < deadline:
            if time.time() - asked > 3:
                open(req, "w").close()
                asked = time.time()
            if os.path.exists(ans):
                try:
                    with open(ans, encoding="utf-8") as f:
                        return json.load(f)["windows"]
                except (OSError, ValueError):
                    pass   # replaced while read: the next answer comes
            time.sleep(0.05)
        raise StepFailed("the program did not answer for 30 s (busy or gone)")

    def shot(self, name):
        self.shot_no += 1
        path = os.path.join(self.out_dir, f"{self.shot_no:02d}-{name}.png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], env=self.env, check=False)
        return path

    def xdo(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True)

    # --- finding things -----------------------------------------------------------------------
    @staticmethod
    def windows_titled(windows, title):
        # the exact title first, then a title that begins so ("Заложен билет [нов]")
        ws = [w for w in windows if not w["popup"]]
        return ([w for w in ws if w["title"] == title] + [w for w in ws if w["title"] != title and w["title"].startswith(title)])

    def wait_window(self, title, timeout=20):
        deadline = time.time() + timeout
        seen = []
        first = True
        while time.time() < deadline:
            ws = self.look()
            found = self.windows_titled(ws, title)
            if found and first:
                return found[0]   # on screen already
            if found:
                time.sleep(0.3)   # just come: the window manager maps and places it
                again = self.windows_titled(self.look(), title)
                if again:
                    return again[0]
            first = False
            seen = [w["title"] for w in ws if not w["popup"]]
            time.sleep(0.2)
        raise StepFailed(f"no window \"{title}\"; on screen: {seen}")

    def wait_gone(self, title, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not self.windows_titled(self.look(), title):
                return
            time.sleep(0.2)
        raise StepFailed(f"window \"{title}\" still open")

    @staticmethod
    def find(window, text=None, kind=None, name=None, enabled=True, index=0):
        hits = [x for x in window["widgets"]
                if (text is None or x.get("text", "").replace("&", "") == text)
                and (kind is None or x["kind"] == kind or x["kind"].endswith(kind))
                and (name is None or x.get("name") == name)
                and (enabled is None or x.get("enabled", True) == enabled)
                and x["rect"][2] > 0 and x["rect"][3] > 0]
        if len(hits) <= index:
            what = " ".join(f"{k}={v!r}" for k, v in (("text", text), ("kind", kind), ("name", name)) if v)
            raise StepFailed(f"no {what} in \"{window['title']}\"")
        return hits[index]

    def click(self, widget, double=False):
        x, y, w, h = widget["rect"]
        self.xdo("mousemove", x + w // 2, y + h // 2)
        time.sleep(0.1)
        if double:
            self.xdo("click", "--repeat", 2, "--delay", 80, 1)
        else:
            self.xdo("click", 1)
        time.sleep(0.2)

    def key(self, *keys):
        for k in keys:
            self.xdo("key", "--clearmodifiers", k)
            time.sleep(0.08)

    def type(self, text):
        self.xdo("type", "--delay", 30, text)
        time.sleep(0.15)

    # --- what a person sees ---------------------------------------------------------------------
    def check_whole(self, windows=None):
        """Every window whole on the screen, its title bar on it, no English text."""
        faults = []
        for w in windows if windows is not None else self.look():
            if w["popup"] or w["minimized"]:
                continue
            fx, fy, fw, fh = w["frame"]
            cx, cy, cw, ch = w["client"]
            if fy < 0 or cy - fy < 1 and w["class"] != "QMenu":
                faults.append(f"\"{w['title']}\": title bar off the screen (frame {w['frame']}, client {w['client']})")
            if fx < 0 or fy < 0 or fx + fw > WIDTH or fy + fh > HEIGHT:
                faults.append(f"\"{w['title']}\": not whole on the screen (frame {w['frame']})")
            for word in english_words(w["title"]):
                faults.append(f"\"{w['title']}\": English title ({word})")
            for x in w["widgets"]:
                for field in ("text", "placeholder"):
                    for word in english_words(x.get(field, "")):
                        faults.append(f"\"{w['title']}\": English text {x.get(field)!r} in {x['kind']} ({word})")
        return faults

    # --- a person's ways with a window ------------------------------------------------------------
    def fill(self, title, fields):
        """Types each text into the field named so (objectName), as a person clicks and types."""
        for name, text in fields.items():
            # a key lost on the way (xdotool maps Cyrillic letters to spare keys as it types)
            # is typed again, as a person corrects a typo; three tries
            for attempt in range(3):
                self.focus(title, name)
                f = self.find(self.wait_window(title), name=name)
                self.key("ctrl+a")
                self.type(text)
                if not f["kind"].endswith("TextEdit"):   # a memo keeps Tab and Enter
                    self.key("Tab")   # on to the next field, as a person does
                got = self.find(self.wait_window(title), name=name, enabled=None).get("text")
                if got is None or f["kind"].endswith("ComboBox") or same_value(got, text):
                    break
            else:
                raise StepFailed(f"\"{title}\": {name} shows {got!r} after typing {text!r}")

    def focus(self, title, name):
        """Clicks into a field until it has the keyboard (a closing popup may take the first click)."""
        for _ in range(4):
            f = self.find(self.wait_window(title), name=name)
            self.click(f)
            w = self.wait_window(title)
            mine = [x for x in w["widgets"] if x.get("name") == name]
            inner = [x for x in w["widgets"] if x.get("focus") and mine and _inside(x["rect"], mine[0]["rect"])]
            if inner:
                return
        raise StepFailed(f"\"{title}\": {name} does not take the keyboard")

    def press(self, title, text, kind=None, index=0):
        """Clicks the button (or tab, menu item) with this text in the window so titled."""
        w = self.wait_window(title)
        self.click(self.find(w, text=text, kind=kind, index=index))

    def menu(self, button, item, index=0):
        """Opens a toolbar menu of the main window and chooses an item."""
        main = self.wait_window("ИС Корвина")
        self.click(self.find(main, text=button, kind="QToolButton", index=index))
        for _ in range(50):
            menus = [w for w in self.look() if w["class"] == "QMenu"]
            if menus:
                for m in menus:
                    hits = [x for x in m["widgets"] if x["kind"] == "menuitem" and x["text"].replace("&", "") == item]
                    if hits:
                        if not hits[0]["enabled"]:
                            raise StepFailed(f"menu \"{button}\": \"{item}\" is disabled")
                        self.click(hits[0])
                        return
                raise StepFailed(f"menu \"{button}\" has no \"{item}\": "
                                 f"{[x['text'] for m in menus for x in m['widgets'] if x['kind'] == 'menuitem']}")
            time.sleep(0.1)
        raise StepFailed(f"menu \"{button}\" did not open")

    def message(self, timeout=10):
        """The message box on screen now (title, text), or None."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for w in self.look():
                if w["modal"] and w["class"] in ("TfrmMessage", "QMessageBox", "TMessageForm"):
                    texts = [x["text"] for x in w["widgets"] if x["kind"] == "QLabel" and x.get("text")]
                    return w, " ".join(texts)
            time.sleep(0.2)
        return None
