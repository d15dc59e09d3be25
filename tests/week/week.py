#!/usr/bin/env python3
"""A shop's week lived through the real program: one process per working day
with that day's clock (libfaketime), under Xvfb 1366x768 with openbox,
driven by xdotool as a person drives it; the probe (probe.cpp, loaded with
LD_PRELOAD) only reads the screen. After every day the folder is checked
from outside: the next start reaches its main window, gfix -v -full, the
day's end cash is the next day's start cash, the PDFs show the database's
amounts. See docs/week.md.

The week is the table DAYS below: each day its date, its steps and its end.
"""
import argparse
import os
import shutil
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen import Screen, StepFailed   # noqa: E402
from shop import Shop, pdf_text        # noqa: E402
import later                           # noqa: E402  the later roads of the week

MAIN = "ИС Корвина"


def egn(first9):
    """A valid EGN: the check digit of the nine given."""
    w = [2, 4, 8, 5, 10, 9, 7, 3, 6]
    return first9 + str(sum(int(a) * b for a, b in zip(first9, w)) % 11 % 10)


CLIENTS = {
    "Мария": dict(eFirstName="Мария", eMiddleName="Иванова", eLastName="Петрова", eEGN=egn("850202334"),
                  eAddress="ул. Марица 3", ePassNumber="645123987", passDate="15.03.2020"),
    "Георги": dict(eFirstName="Георги", eMiddleName="Стоянов", eLastName="Димитров", eEGN=egn("790512884"),
                   eAddress="бул. Руски 12", ePassNumber="612004455", passDate="02.11.2019"),
}
OPERATOR, OPERATOR_PASS = "Мария Иванова", "ключ1"
ADMIN_PASS = "Admin-2025"


class Day:
    """One working day: its date, what it is about, its steps (name, function, arguments), how it
    ends ("Изход" or "SIGTERM"), the checks after it, and the day's end cash worked out by hand."""
    def __init__(self, date, what, steps, end="Изход", checks=(), cash=None):
        self.date, self.what, self.steps, self.end, self.checks, self.cash = date, what, steps, end, checks, cash


# --------------------------------------------------------------------------------------------
# Steps: what the operator does, as she does it. Each takes the week (w) and its arguments.

def first_run(w):
    """The first start of a new shop: "Първоначални настройки на обекта" filled as the owner
    fills it (the administrator's password twice, the shop, the first operator); the shop's
    currency is the one it offers on a day of 2025, the leva."""
    s = w.screen
    T = "Първоначални настройки на обекта"
    s.wait_window(T)
    w.look_at("първоначални настройки")
    s.fill(T, dict(eAdminPass=ADMIN_PASS, eAdminRePass=ADMIN_PASS, eCompany="Злато и Заем ЕООД", eCity="Пловдив",
                   eAddress="ул. Марица 3", eBulstat="204567893",
                   eWorker=OPERATOR, eWorkerPass=OPERATOR_PASS, eWorkerRePass=OPERATOR_PASS))
    s.press(T, "Запис")
    w.no_message()
    s.wait_gone(T)
    # what the guide wrote is what "Настройки" needs: its OK takes it as it is
    s.menu("Системни", "Настройки")
    admin_password(w)
    T = "Настройки"
    s.wait_window(T)
    w.look_at("настройки")
    s.press(T, "OK")
    w.no_message()
    s.wait_gone(T)


def admin_password(w):
    """The protected zone's question, answered with the administrator's password."""
    s = w.screen
    T = "Въведете парола"
    s.wait_window(T)
    s.fill(T, dict(ePass=ADMIN_PASS))
    s.press(T, "OK")
    s.wait_gone(T)


def take_shift(w, password):
    s = w.screen
    s.menu("Системни", "Смяна на оператор")
    T = "Смяна на оператор"
    s.wait_window(T)
    w.choose(T, "cbWorkerBegining")
    s.fill(T, dict(ePass=password))
    s.press(T, "Запис")
    w.no_message()
    s.wait_gone(T)
    op = s.find(s.wait_window(MAIN), name="lblOperator", enabled=None)
    if op.get("text") != OPERATOR:
        raise StepFailed(f"the main window shows operator {op.get('text')!r}, not {OPERATOR!r}")


def start_cash(w, amount):
    s = w.screen
    s.menu("Каса", "Начална каса")
    T = "Задаване на начална каса за деня"
    s.fill(T, dict(eAmount=amount))
    s.press(T, "Запис")
    w.no_message()
    s.wait_gone(T)


def new_client(w, who):
    s = w.screen
    c = CLIENTS[who]
    s.press(MAIN, "Клиенти", kind="QToolButton")
    R = s.wait_window("Клиенти")
    w.check_register(R)
    s.press("Клиенти", "Нов")
    T = "Данни за нов клиент"
    s.fill(T, {k: v for k, v in c.items() if k.startswith("e")})
    s.click(s.find(s.wait_window(T), name="dePassDate"))
    s.key("Home")
    s.type(c["passDate"])
    s.key("Tab")
    w.look_at("клиент")
    s.press(T, "Запис")
    w.no_message()
    s.wait_gone(T)
    s.press("Клиенти", "Затвори")
    s.wait_gone("Клиенти")


def new_contract(w, who, description, loan, term, rate, fee):
    """"Нов Заем": the client picked, the pledge, the figures, saved and signed."""
    s = w.screen
    s.press(MAIN, "Нов Заем", kind="QToolButton")
    P = "Клиенти [избор]"
    picker = s.wait_window(P)
    # "Нов Заем" opens the contract and the client picker, not the register as well
    regs = [x["title"] for x in s.look() if x["title"].startswith("Регистър на сключените сделки")]
    if regs:
        raise StepFailed(f"\"Нов Заем\" opened the register too: {regs}")
    w.client_row(picker, who)
    s.press(P, "Избери")
    T = "Заложен билет [нов]"
    s.wait_window(T)
    s.fill(T, dict(mDescription=description))
    s.fill(T, dict(eTerm=str(term), eLoan=f"{loan:.2f}"))
    # the shop's tariff proposes its rates and ways (monthly) for the amount; the rates are typed over
    s.fill(T, dict(eRate1=str(rate), eRate2=str(fee)))
    form = s.wait_window(T)
    for combo in ("cbWay1", "cbWay2"):
        if s.find(form, name=combo, enabled=None).get("text") != "Месечна (30дни)":
            raise StepFailed(f"{combo} shows {s.find(form, name=combo, enabled=None).get('text')!r}, not the tariff's \"Месечна (30дни)\"")
    s.press(T, "Запис")
    w.no_message()
    T = "Заложен билет [преглед]"
    s.wait_window(T)
    s.press(T, "Подписан")
    w.no_message()
    form = s.wait_window(T)
    if s.find(form, name="btnSign", enabled=None)["enabled"]:
        raise StepFailed("the contract is not signed: \"Подписан\" is still enabled")
    w.look_at("договор")
    w.note["contract"] = dict(who=who, loan=loan, no=s.find(form, name="eContractNo", enabled=None)["text"],
                              sum_all=s.find(form, name="eSumAll", enabled=None)["text"])


def ticket_pdf(w, name):
    """"Печат" of the open contract's ticket, saved as PDF from the preview."""
    s = w.screen
    T = "Заложен билет [преглед]"
    s.press(T, "Печат")
    prev = w.window_of_class("QPrintPreviewDialog")
    w.look_at("билет-преглед")
    s.click(s.find(prev, text="Запиши като PDF"))
    path = w.save_file_as(name)
    w.pdfs.append((path, w.note["contract"]))
    s.key("Escape")   # the preview closes
    time.sleep(0.5)
    s.press(T, "Изход")
    w.no_message()
    s.wait_gone(T)


def cash_check(w, expected):
    """"Касова наличност": the cash the desk should hold now."""
    s = w.screen
    s.menu("Каса", "Касова наличност")
    T = "Засечка на каса"
    shown = s.find(s.wait_window(T), name="lblAmount", enabled=None)["text"]
    w.look_at("касова-наличност")
    if shown != expected:
        raise StepFailed(f"\"{T}\" shows {shown}, worked out by hand {expected}")
    s.press(T, "OK")
    s.wait_gone(T)


EURO_RATE = 1.95583   # leva for one euro, fixed


def to_euro(leva):
    return round(leva / EURO_RATE + 1e-9, 2)


def change_to_euro(w, active_leva, start_leva):
    """"Преминаване към евро": confirmed, and its report of what was converted, figure by figure
    worked out by hand (each contract's principal converted and rounded on its own)."""
    s = w.screen
    s.menu("Системни", "Преминаване към евро")
    admin_password(w)
    m = s.message(10)
    if not m or "от лева в евро" not in m[1]:
        raise StepFailed(f"no question before the change to the euro: {m and m[1]}")
    w.look_at("евро-въпрос")
    s.click(s.find(m[0], text="Да", kind="QPushButton"))
    m = s.message(60)   # a backup first
    if not m:
        raise StepFailed("no report after the change to the euro")
    active_euro = sum(to_euro(x) for x in active_leva)
    want = [f"Активни главници: {sum(active_leva):.2f} лв → {active_euro:.2f} € (сбор по договори)",
            f"Начална каса: {start_leva:.2f} лв → {to_euro(start_leva):.2f} €"]
    w.look_at("евро-отчет")
    for line in want:
        if line not in m[1]:
            raise StepFailed(f"the report of the change says {m[1]!r}; expected {line!r}")
    s.click(s.find(m[0], kind="QPushButton", text="ОК"))
    w.note["converted"] = w.day.date


def open_contracts(w, active_sum=None):
    """"Сделки": the register, and the sum of the active contracts under it worked out by hand."""
    s = w.screen
    s.press(MAIN, "Сделки", kind="QToolButton")
    R = s.wait_window("Регистър на сключените сделки")
    w.check_register(R)
    w.look_at("сделки")
    if active_sum is not None:
        shown = s.find(R, name="lblActiveSum", enabled=None).get("text")
        if shown != active_sum:
            raise StepFailed(f"\"Сума в активни договори\" shows {shown}, worked out by hand {active_sum}")
    s.press(R["title"], "Затвори")
    s.wait_gone(R["title"])


# --------------------------------------------------------------------------------------------
# Checks after a day, from outside the program (it has ended)

def check_ticket_pdfs(w):
    """Every ticket printed that day shows the contract's figures as the database holds them:
    the loan, the interest and the fee for the term (rates of the term), and their total."""
    for path, c in w.pdfs:
        text = " ".join(pdf_text(path).split())
        row = w.shop.sql(f"select LOAN, INTEREST, INTEREST2 from CONTRACTS where CONTRACT_NO = {c['no']}")
        if not row:
            raise StepFailed(f"no contract No {c['no']} in the database")
        loan, rate, fee = (float(v) for v in row[0])
        interest, charge = round(loan * rate / 100, 2), round(loan * fee / 100, 2)
        # one month of the monthly rates for the 30 days of the term
        figures = {"заем": f"{loan:.2f} лв", "лихва": f"{interest:.2f} лв", "такси": f"{charge:.2f} лв",
                   "общо": f"{loan + interest + charge:.2f} лв"}
        for what, figure in figures.items():
            if figure not in text:
                raise StepFailed(f"{os.path.basename(path)}: {what} {figure} (from the database) is not on the ticket")
        if c["sum_all"] != f"{loan + interest + charge:.2f}":
            raise StepFailed(f"the window showed \"Търсена Сума\" {c['sum_all']}, the database gives {loan + interest + charge:.2f}")
        first = CLIENTS[c["who"]]["eFirstName"]
        if first not in text:
            raise StepFailed(f"{os.path.basename(path)}: the client {first} is not on the ticket")
    w.pdfs.clear()


def check_day_one_rows(w):
    st = w.shop.value("select STATUS from CONTRACTS where CONTRACT_NO = 1")
    if st != "2":
        raise StepFailed(f"contract No 1 has status {st}, not 2 (signed)")
    n = w.shop.value("select count(*) from CLIENTS")
    if n != "1":
        raise StepFailed(f"{n} clients in the database, not 1")


DAYS = [
    Day("29.12.2025", "нов обект: настройки, оператор, начална каса, клиент, договор, билет в PDF", [
        ("първоначални настройки", first_run),
        ("смяна на оператор", take_shift, OPERATOR_PASS),
        ("начална каса", start_cash, "1000.00"),
        ("нов клиент", new_client, "Мария"),
        ("нов заем", new_contract, "Мария", "Златна гривна 14к, 8 гр.", 500, 30, 10, 2),
        ("заложен билет в PDF", ticket_pdf, "билет-1"),
        ("заем, който ще просрочи", later.pledge_to_default),
    ], end="Изход", checks=[check_day_one_rows, check_ticket_pdfs], cash=f"{1000 - 500 - 100:.2f}"),
    # 1000 start; 500 paid out (Мария, гривна); 100 paid out (Мария, пръстен)
    Day("30.12.2025", "регистърът на сделките; край със SIGTERM", [
        ("регистър на сделките", open_contracts, f"{500 + 100:.2f}"),
    ], end="SIGTERM", cash=f"{400:.2f}"),   # no movement
    Day("31.12.2025", "втори клиент, втори договор и билет; касова наличност; просрочие", [
        ("нов клиент", new_client, "Георги"),
        ("нов заем", new_contract, "Георги", "Телефон Samsung Galaxy A54, IMEI 356789104563211", 300, 30, 10, 2),
        ("заложен билет в PDF", ticket_pdf, "билет-2"),
        ("касова наличност", cash_check, f"{400 - 300:.2f}"),
        ("просрочие на пръстена", later.default_contract),
    ], end="Изход", checks=[check_ticket_pdfs, later.check_default], cash=f"{400 - 300:.2f}"),
    # 400 start; 300 paid out (Георги, телефон); the default moves no money
    Day("02.01.2026", "първи работен ден на 2026 г., обектът още в лева", [
        ("регистър на сделките", open_contracts, f"{500 + 300:.2f}"),
    ], end="Изход", cash=f"{100:.2f}"),   # no movement
    Day("05.01.2026", "преминаване към евро; касовата наличност в евро", [
        ("преминаване към евро", change_to_euro, [500, 300], 100),
        ("касова наличност", cash_check, f"{to_euro(100):.2f}"),
        ("регистър на сделките", open_contracts, f"{to_euro(500) + to_euro(300):.2f}"),   # 255.65 + 153.39
    ], end="Изход", cash=f"{to_euro(100):.2f}"),   # 100 лв = 51.13 €; no movement
    Day("06.01.2026", "продажба на просрочения залог: разписка и фактура в евро; потребителски кредит", [
        ("продажба на пръстена", later.sell_pledge),
        ("нов кредит, заем и частично връщане", later.new_credit),
        ("касова наличност", cash_check, f"{to_euro(100) + 75 - 100 + 40 + 0.04:.2f}"),
    ], end="Изход", checks=[later.check_sale, later.check_credit], cash=f"{to_euro(100) + 75 - 100 + 40 + 0.04:.2f}"),
    # 51.13 start; 75.00 in (the ring sold); 100.00 out (credit loan); 40.00 + 0.04 in (credit return, 1 day at 3 %)
    Day("07.01.2026", "обща справка; паричните операции с графиката; архив и възстановяване; експорт в централа", [
        ("обща справка, дните в лева", later.day_report, "29.12.2025", "02.01.2026",
         dict(StartCash="1000.00", Kredit=f"{500 + 100 + 300:.2f}", EndCash="100.00", Check="-"), True),
        ("обща справка, дните в евро", later.day_report, "05.01.2026", "07.01.2026",
         dict(StartCash=f"{to_euro(100):.2f}", SalesSum="75.00", CreditLoans="100.00", Returned="40.00", Interest="0.04",
              EndCash=f"{to_euro(100) + 75 - 100 + 40.04:.2f}", Check="няма")),   # no 08.01 yet
        ("парични операции с графиката", later.cash_flow_chart),
        ("архив и възстановяване", later.backup_and_restore),
        ("експорт на обекта във файл", later.branch_export),
        ("централа: настройка и импорт от обекта", later.head_office_import),
    ], end="Изход", checks=[later.check_restore, later.check_head_office], cash=f"{to_euro(100) + 75 - 100 + 40.04:.2f}"),   # no movement
]


# --------------------------------------------------------------------------------------------

class Week:
    def __init__(self, args):
        self.out = args.out
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.screen = Screen(self.out, display=args.display, visible=args.visible)   # stops what it started on a failure
        self.shop = Shop(args.program, args.probe, os.path.join(self.out, "shop"), self.screen)
        self.pdfs = []
        self.note = {}
        self.day = None
        self.step = None
        self.pause = args.pause

    # helpers of the steps
    def look_at(self, name):
        """A key moment: the whole screen kept, and what a person sees checked."""
        self.screen.shot(f"{self.day.date}-{name}")
        self.check_screen()

    def check_screen(self):
        faults = self.screen.check_whole()
        if faults:
            raise StepFailed("; ".join(faults))

    def check_register(self, reg):
        # a register leaves the main window's status bar in sight
        main = self.screen.wait_window(MAIN)
        bar = [x for x in main["widgets"] if x.get("name") == "lblStatusDate"]
        if bar and reg["frame"][1] + reg["frame"][3] > bar[0]["rect"][1]:
            raise StepFailed(f"\"{reg['title']}\" covers the status bar (frame {reg['frame']}, bar at y {bar[0]['rect'][1]})")

    def choose(self, title, combo, downs=1):
        """Opens a closed list and takes the item below the current one."""
        s = self.screen
        s.click(s.find(s.wait_window(title), name=combo))
        time.sleep(0.3)
        s.key(*(["Down"] * downs), "Return")
        got = s.find(s.wait_window(title), name=combo, enabled=None).get("text")
        if not got:
            raise StepFailed(f"\"{title}\": nothing chosen in {combo}")

    def client_row(self, picker, who):
        """Clicks the client's row in a clients register: the cell with the client's EGN."""
        s = self.screen
        s.click(s.find(picker, text=CLIENTS[who]["eEGN"], kind="cell"))

    def window_of_class(self, cls, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            hits = [x for x in self.screen.look() if x["class"] == cls]
            if hits:
                time.sleep(0.3)
                return [x for x in self.screen.look() if x["class"] == cls][0]
            time.sleep(0.2)
        raise StepFailed(f"no {cls} on screen")

    def save_file_as(self, name):
        """The file dialog: the file's full path typed, Enter."""
        s = self.screen
        dlg = self.window_of_class("QFileDialog")
        path = os.path.join(self.out, f"{self.day.date}-{name}.pdf")
        # a key lost on the way (xdotool maps Cyrillic letters to spare keys as it types) is
        # typed again, as a person corrects a typo; three tries
        for _ in range(3):
            s.click(s.find(dlg, name="fileNameEdit"))
            s.key("ctrl+a")
            s.type(path)
            dlg = self.window_of_class("QFileDialog")
            if s.find(dlg, name="fileNameEdit").get("text") == path:
                break
        s.key("Return")
        deadline = time.time() + 20
        while time.time() < deadline and not (os.path.exists(path) and os.path.getsize(path) > 0):
            time.sleep(0.2)
        if not os.path.exists(path):
            raise StepFailed(f"no PDF written to {path}")
        time.sleep(0.5)
        return path

    def no_message(self, timeout=1.5):
        """No box asks or refuses: one on the screen fails the step with its text."""
        m = self.screen.message(timeout)
        if m:
            self.screen.shot(f"{self.day.date}-съобщение")
            raise StepFailed(f"unexpected box \"{m[0]['title']}\": {m[1]}")

    # the day's life
    def start(self):
        main = self.shop.start(self.day.date)
        time.sleep(1)
        self.no_message(1)
        self.look_at("начало")
        return main

    def end(self, how):
        s = self.screen
        if how == "SIGTERM":
            self.shop.terminate()
            return
        s.press(MAIN, "Изход", kind="QToolButton")
        m = s.message(10)
        if not m or "приключите работа" not in m[1]:
            raise StepFailed(f"\"Изход\" did not ask to end the work: {m and m[1]}")
        s.click(s.find(m[0], text="Да", kind="QPushButton"))
        self.shop.wait_end()

    def after_day(self, day, next_day):
        sh = self.shop
        sh.gfix()
        for check in day.checks:
            self.step = check.__name__
            check(self)
        # the day's end cash is the next day's start cash (rebuilt at the next start)
        d, m, y = day.date.split(".")
        end_cash = sh.value(f"select THE_CASH from GET_END_OF_THE_DAY_CASH('{y}-{m}-{d}')")
        self.note.setdefault("end_cash", {})[day.date] = end_cash
        if day.cash is not None and (end_cash is None or abs(float(end_cash) - float(day.cash)) > 0.005):
            raise StepFailed(f"the end cash of {day.date} is {end_cash}, worked out by hand {day.cash}")
        print(f"   end cash {float(end_cash):.2f}", flush=True)
        # a backup of the day, made at its start
        backups = os.listdir(os.path.join(sh.folder, "Backup")) if os.path.isdir(os.path.join(sh.folder, "Backup")) else []
        if not any(f.startswith(f"{y}{m}{d}") for f in backups):
            raise StepFailed(f"no daily backup of {day.date} in Backup/: {sorted(backups)}")

    def check_start_cash(self, prev, day):
        d, m, y = day.date.split(".")
        start = self.shop.value(f"select CASH from START_CASH where THE_DAY = '{y}-{m}-{d}'")
        end = self.note["end_cash"][prev.date]
        if self.note.get("converted") == day.date:
            end = to_euro(float(end))   # the day's start cash went over to the euro with the shop
        if start is None or abs(float(start) - float(end)) > 0.005:
            raise StepFailed(f"start cash of {day.date} is {start}, the end cash of {prev.date} was {end}")
        print(f"   start cash {float(start):.2f} = end cash of {prev.date}"
              + (" in euro" if self.note.get("converted") == day.date else ""), flush=True)

    def run(self, only=None):
        done = []
        prev = None
        try:
            for i, day in enumerate(DAYS):
                if only and i >= only:
                    break
                self.day = day
                print(f"== {day.date}: {day.what}", flush=True)
                self.step = "старт"
                self.start()
                for step in day.steps:
                    self.step = step[0]
                    print(f"   {self.step}", flush=True)
                    step[1](self, *step[2:])
                    self.check_screen()
                    if self.pause:
                        time.sleep(self.pause)
                self.step = f"край ({day.end})"
                self.end(day.end)
                self.step = "проверки след деня"
                self.after_day(day, None)
                if prev:
                    self.check_start_cash_after(prev, day)
                prev = day
                done.append(day.date)
            # the last day's folder starts again: the main window, nothing asked
            self.step = "старт след последния ден"
            self.shop.start(DAYS[len(done) - 1].date, clock="18:00:00")
            self.no_message(1)
            self.end("Изход")
        except StepFailed as e:
            self.fail(str(e))
            return 1
        except Exception:
            self.fail(traceback.format_exc())
            return 1
        finally:
            self.shop.kill()
            self.screen.stop()
        import screen as _screen
        for known in sorted(_screen.KNOWN_SEEN):
            print(f"known fault still on screen: {known!r}: {_screen.KNOWN_ENGLISH[known]}")
        print(f"week: {len(done)} days lived ({', '.join(done)})")
        print(f"{len(done)} passed, 0 failed")
        return 0

    def check_start_cash_after(self, prev, day):
        # the day's start cash exists once the day was started; it is the end cash of the day before
        self.check_start_cash(prev, day)

    def fail(self, what):
        date = self.day.date if self.day else "-"
        try:
            self.screen.shot(f"{date}-грешка")
        except Exception:
            pass
        print(f"WEEK FAILED: day {date}, step \"{self.step}\": {what}", flush=True)
        print(f"screenshots and logs: {self.out}", flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--program", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--display", default=os.environ.get("KORVINA_WEEK_DISPLAY"),
                    help="the X display number for Xvfb (default: a free one)")
    ap.add_argument("--visible", action="store_true", help="drive the program on $DISPLAY instead of a new Xvfb")
    ap.add_argument("--days", type=int, default=0, help="live only the first N days")
    ap.add_argument("--pause", type=float, default=0, help="seconds to wait after each step (to watch)")
    a = ap.parse_args()
    # ended from outside (ctest's time-out): the X server and the program go too
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        week = Week(a)
    except StepFailed as e:
        print(f"WEEK FAILED: before the first day: {e}", flush=True)
        return 1
    return week.run(a.days)


if __name__ == "__main__":
    sys.exit(main())
