"""The shop's program and its data folder, seen from outside: a start with a
day's clock, the end of a day, and what the database and the printed files
hold (isql-fb, gfix, pdftotext)."""
import glob
import os
import signal
import subprocess
import time

from screen import StepFailed


def faketime_lib():
    out = subprocess.run(["dpkg", "-L", "libfaketime"], capture_output=True, text=True).stdout.split()
    libs = [p for p in out if p.endswith("/libfaketime.so.1")]
    if not libs:
        raise StepFailed("libfaketime is missing (apt-get install faketime)")
    return libs[0]


class Shop:
    def __init__(self, program, probe, folder, screen):
        self.program = program
        self.probe = probe
        self.folder = folder
        self.screen = screen
        self.proc = None
        self.day = None
        os.makedirs(folder, exist_ok=True)
        self.db = os.path.join(folder, "korvina.bvd000")
        self.lock = os.path.join(folder, "outside.fblock")   # gfix and isql-fb keep their locks here
        os.makedirs(self.lock, exist_ok=True)

    # --- the program ---------------------------------------------------------------------------
    def start(self, day, clock="09:00:00"):
        """Starts the program with the day's clock (dd.MM.yyyy) and waits for its main window."""
        self.day = day
        d, m, y = day.split(".")
        env = dict(self.screen.env)
        env.update(FAKETIME=f"@{y}-{m}-{d} {clock}", FAKETIME_DONT_FAKE_MONOTONIC="1",
                   LD_PRELOAD=f"{faketime_lib()}:{self.probe}", WEEK_PROBE_DIR=self.screen.probe_dir)
        log = open(os.path.join(self.screen.out_dir, f"program-{y}{m}{d}.log"), "ab")
        self.proc = subprocess.Popen([self.program, "--data-dir", self.folder], env=env, stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        return self.screen.wait_window("ИС Корвина", timeout=60)

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_end(self, timeout=15):
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise StepFailed(f"the program did not end within {timeout} s")
        if rc != 0:
            raise StepFailed(f"the program ended with status {rc}")

    def terminate(self):
        self.proc.send_signal(signal.SIGTERM)
        self.wait_end()

    def kill(self):
        if self.running():
            self.proc.kill()
            self.proc.wait()

    # --- from outside: the engine's tools ---------------------------------------------------------
    def _env(self):
        return dict(os.environ, FIREBIRD_LOCK=self.lock, ISC_USER="SYSDBA")

    def sql(self, query):
        """Rows of a select, as lists of strings (isql-fb, the embedded engine)."""
        script = f"set list off;\nset heading off;\nset count off;\n{query};\n"
        r = subprocess.run(["isql-fb", "-q", "-ch", "UTF8", "-user", "SYSDBA", self.db], input=script,
                           capture_output=True, text=True, env=self._env(), timeout=60)
        if r.returncode != 0 or "Statement failed" in r.stderr:
            raise StepFailed(f"isql-fb: {r.stderr.strip()}")
        return [line.split() for line in r.stdout.splitlines() if line.strip()]

    def value(self, query):
        rows = self.sql(query)
        return rows[0][0] if rows and rows[0] else None

    def gfix(self):
        r = subprocess.run(["gfix", "-v", "-full", "-user", "SYSDBA", self.db], capture_output=True, text=True,
                           env=self._env(), timeout=120)
        if r.returncode != 0 or r.stdout.strip() or r.stderr.strip():
            raise StepFailed(f"gfix -v -full: {(r.stdout + r.stderr).strip()}")


def pdf_text(path, layout=True):
    """The text of a PDF: as laid out on the page, or in reading order (a paper of two halves)."""
    r = subprocess.run(["pdftotext", *(["-layout"] if layout else []), path, "-"], capture_output=True, text=True,
                       timeout=60)
    if r.returncode != 0:
        raise StepFailed(f"pdftotext {path}: {r.stderr.strip()}")
    return r.stdout


def newest(pattern, after):
    files = [f for f in glob.glob(pattern) if os.path.getmtime(f) >= after]
    return max(files, key=os.path.getmtime) if files else None
