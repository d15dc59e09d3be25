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
import re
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
    path = w.preview_to_pdf(name, "билет-преглед")
    w.pdfs.append((path, w.note["contract"]))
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


_LATIN = dict(zip("абвгдежзийклмнопрстуфхцчшщъьюя",
                  ["a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p", "r", "s", "t", "u",
                   "f", "h", "ts", "ch", "sh", "sht", "a", "y", "yu", "ya"]))


def latin(name):
    """A file name the keyboard types safely: Bulgarian letters spelled in Latin ones."""
    return "".join(_LATIN.get(ch, _LATIN.get(ch.lower(), ch)) for ch in name)


REG = "Регистър на сключените сделки"
CONTRACT = "Заложен билет"


def open_register(w):
    s = w.screen
    s.press(MAIN, "Сделки", kind="QToolButton")
    R = s.wait_window(REG)
    w.check_register(R)
    return R


def grid_rows(window):
    """The grid's rows in sight, top to bottom: each a dict of heading to text, with "_current" (the
    cursor's row) and "_cells" (the cells as the probe saw them)."""
    heads = sorted((x for x in window["widgets"] if x["kind"] == "header"), key=lambda x: x["rect"][0])
    cells = [x for x in window["widgets"] if x["kind"] == "cell"]
    rows = {}
    for c in cells:
        rows.setdefault(c["rect"][1], []).append(c)
    out = []
    for y in sorted(rows):
        row = sorted(rows[y], key=lambda x: x["rect"][0])
        named = {}
        for c in row:
            h = [x["text"] for x in heads if x["rect"][0] <= c["rect"][0] + 2 < x["rect"][0] + x["rect"][2]]
            named[h[0] if h else "?"] = c["text"]
        named["_current"] = any(c.get("current") for c in row)
        named["_cells"] = row
        out.append(named)
    return out


def column_of_numbers(window):
    """The heading of the contracts' numbers (its cells are the numbers in the database)."""
    for x in window["widgets"]:
        if x["kind"] == "header" and x["text"].startswith("Заложен билет №"):   # with the sort's mark, if any
            return x["text"]
    raise StepFailed(f"\"{window['title']}\": no heading of the contracts' numbers: "
                     f"{[x['text'] for x in window['widgets'] if x['kind'] == 'header']}")


def locate(w, no):
    """The number typed into the register (as a scanner types it) and Enter: the cursor on its row."""
    s = w.screen
    R = s.wait_window(REG)
    num = column_of_numbers(R)
    rows = grid_rows(R)
    if not rows:
        raise StepFailed(f"\"{REG}\" shows no rows")
    s.click([c for c in rows[0]["_cells"] if c["text"] == rows[0][num]][0])
    s.type(str(no))
    s.key("Return")
    time.sleep(0.5)
    cur = [r for r in grid_rows(s.wait_window(REG)) if r["_current"]]
    if not cur or cur[0].get(num) != str(no):
        raise StepFailed(f"contract No {no} typed into the register: the cursor is on {cur and cur[0].get(num)!r}")


def open_contract(w, no):
    """The contract found in the register and opened for a look ("Преглед")."""
    s = w.screen
    open_register(w)
    locate(w, no)
    s.press(REG, "Преглед")
    T = s.wait_window(CONTRACT)["title"]
    got = s.find(s.wait_window(T), name="eContractNo", enabled=None)["text"]
    if got != str(no):
        raise StepFailed(f"\"Преглед\" opened contract No {got}, not {no}")
    return T


def close_contract(w, T):
    s = w.screen
    s.press(T, "Изход")
    w.no_message()
    s.wait_gone(T)
    s.press(REG, "Затвори")
    s.wait_gone(REG)


def expect_figures(w, title, figures, moment):
    """The dialog's figures, caption by caption, are the ones worked out by hand."""
    dlg = w.screen.wait_window(title)
    for caption, want in figures.items():
        got = w.value_beside(dlg, caption)
        if got != want:
            w.look_at(moment)
            raise StepFailed(f"\"{title}\": \"{caption}\" shows {got!r}, worked out by hand {want!r}")
    w.look_at(moment)


# kinds of the money journal's movements that the operations write
JOURNAL_ADDON, JOURNAL_PAYMENT, JOURNAL_CLOSE = 2, 3, 4


def receipt(w, name, kind, no, amount, journal_kind):
    """The paper of an operation saved as PDF, to be read after the day against the movement the
    database wrote into its money journal: kind "PO" (cash receipt) or "RO" (expense order), the
    amount worked out by hand."""
    path = w.preview_to_pdf(name, name + "-преглед")
    d, m, y = w.day.date.split(".")
    w.receipts.append(dict(path=path, kind=kind, no=no, amount=amount, currency=w.currency(), query=(
        "select abs(AMOUNT), DOC_NO, CURRENCY from MONEY_JOURNAL where ENTRY_TYPE = 1 "
        f"and KIND = {journal_kind} and CONTRACT_NO = {no} and MOVE_DATE = '{y}-{m}-{d}'")))


def part_payment(w, no, paid, figures, principal):
    """"Част.Плащане": the dues of the days shown, the amount typed, the rest over the charges
    taken off the principal ("Въведи разликата"), the cash receipt saved as PDF."""
    s = w.screen
    T = open_contract(w, no)
    s.press(T, "Част.Плащане")
    D = "Частично плащане"
    s.wait_window(D)
    s.fill(D, dict(ePaid=paid))
    s.press(D, "Въведи разликата", index=1)
    expect_figures(w, D, dict(figures, **{"Платено главница": principal}), "частично-плащане")
    s.press(D, "ОК")
    receipt(w, f"частично-плащане-{no}", "PO", no, paid, JOURNAL_PAYMENT)
    w.no_message()
    close_contract(w, T)


def additional_loan(w, no, amount, figures):
    """"Додаване": the sum added to the principal paid out, the expense order saved as PDF
    (the annex is not printed this time: its box unticked, as the operator leaves it)."""
    s = w.screen
    T = open_contract(w, no)
    s.press(T, "Додаване")
    D = "Даване на допълнителни суми"
    s.wait_window(D)
    s.fill(D, dict(eAmount=amount))
    annex = s.find(s.wait_window(D), name="chkPrint")
    if annex.get("text") != "Печат на Анекс":
        raise StepFailed(f"\"{D}\": the first box is {annex.get('text')!r}")
    x, y, _, h = annex["rect"]
    s.xdo("mousemove", x + 8, y + h // 2)   # on its box: the row is wider than box and text
    s.xdo("click", 1)
    time.sleep(0.3)
    if s.find(s.wait_window(D), name="chkPrint").get("checked") is not False:
        raise StepFailed(f"\"{D}\": \"Печат на Анекс\" is still ticked")
    expect_figures(w, D, figures, "допълнителна-сума")
    s.press(D, "ОК")
    receipt(w, f"разходен-ордер-{no}", "RO", no, amount, JOURNAL_ADDON)
    w.no_message()
    close_contract(w, T)


def prolong(w, no, paid, figures):
    """"Удължаване": the amount paid buys days of charges; the contract closes at the day they reach
    and goes on under the same number; the cash receipt saved as PDF."""
    s = w.screen
    T = open_contract(w, no)
    s.press(T, "Удължаване")
    D = "Удължаване на договор"
    s.wait_window(D)
    s.fill(D, dict(ePaid=paid))
    expect_figures(w, D, figures, "удължаване")
    s.press(D, "ОК")
    receipt(w, f"удължаване-{no}", "PO", no, paid, JOURNAL_CLOSE)
    w.no_message()
    # the window goes on with the successor (checked in the database after the day)
    w.look_at("удължен")
    close_contract(w, s.wait_window(CONTRACT)["title"])


def redeem(w, no, figures, total):
    """"Приключен": the contract redeemed today, the principal and its charges paid; the cash
    receipt saved as PDF."""
    s = w.screen
    T = open_contract(w, no)
    s.press(T, "Приключен")
    D = "Приключване на договор"
    s.wait_window(D)
    expect_figures(w, D, dict(figures, **{"Общо дължимо:": w.money(total)}), "приключване")
    s.press(D, "ОК")
    receipt(w, f"приключване-{no}", "PO", no, total, JOURNAL_CLOSE)
    w.no_message()
    close_contract(w, T)


def shift_change(w, expected, counted):
    """"Смяна на оператор" at the end of a shift: the cash the book expects shown, the cash
    counted typed, the shift taken over by the operator with her password."""
    s = w.screen
    s.menu("Системни", "Смяна на оператор")
    T = "Смяна на оператор"
    dlg = s.wait_window(T)
    shown = s.find(dlg, name="eExpected", enabled=None).get("text")
    if shown != expected:
        raise StepFailed(f"\"{T}\": \"Отчетна  Сума\" shows {shown!r}, worked out by hand {expected!r}")
    s.fill(T, dict(eActual=counted))
    w.choose(T, "cbWorkerBegining")
    s.fill(T, dict(ePass=OPERATOR_PASS))
    w.look_at("смяна")
    s.press(T, "Запис")
    w.no_message()
    s.wait_gone(T)
    w.note.setdefault("shifts", []).append((w.day.date, expected, counted))


def register_work(w, find_no, find_text, found_no):
    """The contracts register as an operator works it: a contract found by its number, the rows
    sorted by a click on the numbers' heading (and back), a contract searched by a word of its
    pledge ("Търсене"), the list printed to PDF and exported to
    CSV; both files are read against the database after the day."""
    s = w.screen
    R = open_register(w)
    locate(w, find_no)
    # the number taken out of "Дог. №" again: the whole period's contracts
    s.focus(REG, "eContractNo")
    s.key("ctrl+a", "BackSpace", "Return")
    time.sleep(0.8)
    orders = []
    for _ in range(2):
        R = s.wait_window(REG)
        s.click(s.find(R, text=column_of_numbers(R), kind="header"))
        time.sleep(0.8)
        R = s.wait_window(REG)
        num = column_of_numbers(R)
        nos = [int(r[num]) for r in grid_rows(R) if r.get(num, "").isdigit()]
        orders.append(nos)
    if len(orders[0]) < 2 or orders[0] not in (sorted(orders[0]), sorted(orders[0], reverse=True)) \
            or orders[1] != list(reversed(orders[0])):
        raise StepFailed(f"the numbers' heading clicked twice: the rows went {orders[0]} then {orders[1]}")
    w.look_at("сделки-подредени")
    # "Търсене" by a word of the pledge's description: the cursor, put on another row first,
    # goes to the contract it names
    R = s.wait_window(REG)
    num = column_of_numbers(R)
    other = [r for r in grid_rows(R) if r.get(num) != str(found_no)][0]
    s.click([c for c in other["_cells"] if c["text"] == other[num]][0])
    if not [r for r in grid_rows(s.wait_window(REG)) if r["_current"] and r.get(num) == other[num]]:
        raise StepFailed(f"a click on No {other[num]} did not put the cursor on its row")
    s.press(REG, "Търсене", kind="QToolButton")
    F = "Търсене"
    s.wait_window(F)
    s.fill(F, dict(cbText=find_text))
    s.press(F, "OK")
    s.wait_gone(F)
    w.no_message()
    R = s.wait_window(REG)
    cur = [r for r in grid_rows(R) if r["_current"]]
    if not cur or cur[0].get(column_of_numbers(R)) != str(found_no):
        raise StepFailed(f"\"Търсене\" of {find_text!r}: the cursor is on {cur and cur[0].get(column_of_numbers(R))!r}, "
                         f"not on No {found_no}")
    s.press(REG, "Печат", kind="QToolButton")
    w.register_pdf = w.preview_to_pdf("регистър", "регистър-преглед", button="PDF")
    w.window_menu(REG, "Експорт", "Експорт (.csv)")
    admin_password(w)   # the operator has no right of export: the administrator's password
    w.register_csv = w.save_file_as("регистър", ext="csv")
    m = s.message(10)
    if not m or "експортирана" not in m[1]:
        raise StepFailed(f"no word that the export was made: {m and m[1]}")
    s.click(s.find(m[0], text="Не", kind="QPushButton"))
    s.press(REG, "Затвори")
    s.wait_gone(REG)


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


def check_receipts(w):
    """Every cash receipt and expense order printed that day shows, in the day's currency, the
    amount worked out by hand, which is the amount the database holds, under the paper's number."""
    for r in w.receipts:
        name = os.path.basename(r["path"])
        text = " ".join(pdf_text(r["path"], layout=False).split())
        rows = w.shop.sql(r["query"])
        if not rows:
            raise StepFailed(f"{name}: no row in the database for contract No {r['no']}")
        db_amount, db_no, db_currency = float(rows[0][0]), rows[0][1], {"1": "лв", "2": "€"}.get(rows[0][2])
        if db_currency != r["currency"]:
            raise StepFailed(f"{name}: the database's movement is in {db_currency}, the day's currency is {r['currency']}")
        if abs(db_amount - float(r["amount"])) > 0.005:
            raise StepFailed(f"{name}: the database holds {db_amount:.2f}, worked out by hand {r['amount']}")
        said = re.search(r"сумата цифром: ([0-9.]+) (\S+)" if r["kind"] == "PO" else r"([0-9.]+) (\S+) словом", text)
        if not said or said.group(1) != f"{db_amount:.2f}" or said.group(2) != r["currency"]:
            raise StepFailed(f"{name}: the amount on the paper is {said and said.groups()}, "
                             f"the database holds {db_amount:.2f} {r['currency']}")
        title = "ПРИХОДЕН КАСОВ ОРДЕР" if r["kind"] == "PO" else "РАЗХОДЕН КАСОВ ОРДЕР"
        if title not in text:
            raise StepFailed(f"{name}: no \"{title}\" on the paper")
        number = re.search(r"ОРДЕР [^№]*№ 0*([0-9]+) дата", text)
        if db_no != "<null>" and (not number or number.group(1) != db_no):
            raise StepFailed(f"{name}: the paper's number is {number and number.group(1)}, the database's {db_no}")
        if f"№ {r['no']}" not in text and f"{r['no']}/" not in text:
            raise StepFailed(f"{name}: contract No {r['no']} is not on the paper")
    w.receipts.clear()


def check_prolonged(w, no, closed_on, active):
    """The prolonged contract is closed at the day its payment reached, and its successor under the
    same number owes the same principal from that day."""
    d, m, y = closed_on.split(".")
    rows = w.shop.sql(f"select STATUS, CONTRACT_END, PASSED_TO_ID, ID from CONTRACTS where CONTRACT_NO = {no} order by ID")
    if len(rows) != 2 or rows[0][0] != "3" or rows[0][1] != f"{y}-{m}-{d}" or rows[0][2] != rows[1][3]:
        raise StepFailed(f"contract No {no} after its prolongation: {rows}; expected closed (3) on {closed_on}, then its successor")
    succ = w.shop.sql(f"select STATUS, CONTRACT_DATE, ACTIVE_AMOUNT_DATE, ACTIVE_AMOUNT from CONTRACTS where ID = {rows[1][3]}")[0]
    if succ[:3] != ["2", f"{y}-{m}-{d}", f"{y}-{m}-{d}"] or abs(float(succ[3]) - active) > 0.005:
        raise StepFailed(f"the successor of No {no}: {succ}; expected active (2) from {closed_on}, principal {active:.2f}")


def check_shift(w):
    """Each shift change of the day is in the database with the cash expected and counted."""
    for date, expected, counted in w.note.pop("shifts", []):
        d, m, y = date.split(".")
        rows = w.shop.sql("select EXPECTED_CASH, ACTUAL_CASH from WORK_SHIFTS "
                          f"where SHIFT_TIME >= '{y}-{m}-{d}' and SHIFT_TIME < dateadd(1 day to date '{y}-{m}-{d}')")
        if not any(abs(float(e) - float(expected)) < 0.005 and abs(float(a) - float(counted)) < 0.005 for e, a in rows):
            raise StepFailed(f"no shift change of {date} with {expected} expected and {counted} counted: {rows}")


def check_day_two_rows(w):
    check_prolonged(w, 1, "04.01.2026", 400)   # 5 days bought by 8.00 from 30.12


def check_register_files(w):
    """The register's PDF and CSV show the contracts the register showed, with the database's
    principals, and the CSV's sum of them is the database's."""
    if not w.register_csv:
        return
    rows = w.shop.sql("select CONTRACT_NO, coalesce(ACTIVE_AMOUNT, LOAN) from CONTRACTS where STATUS = 2 order by CONTRACT_NO")
    active = {int(no): float(a) for no, a in rows}
    raw = open(w.register_csv, "rb").read()
    for enc in ("utf-8-sig", "cp1251"):
        try:
            csv_text = raw.decode(enc)
            break
        except UnicodeDecodeError:
            continue
    lines = [l.split(";") for l in csv_text.replace("\r\n", "\n").split("\n")]
    head = [c.strip('"') for c in lines[0]]
    rows = [dict(zip(head, (c.strip('"') for c in l))) for l in lines[1:] if len(l) == len(head)]
    sums = {l[0].strip('"'): l[1] for l in lines[1:] if len(l) == 2}
    pdf = [" ".join(l.split()) for l in pdf_text(w.register_pdf).splitlines()]
    # the register showed the contracts signed in its period (2025)
    want = w.shop.sql("select CONTRACT_NO, CONTRACT_DATE, LOAN, ACTIVE_AMOUNT from CONTRACTS "
                      "where CONTRACT_DATE between '2025-01-01' and '2025-12-31' order by CONTRACT_NO desc")
    got = [(r["Заложен билет №"], r["Дата на сключване"]) for r in rows]
    if got != [(no, ".".join(reversed(d.split("-")))) for no, d, _, _ in want]:
        raise StepFailed(f"the CSV's rows {got}, the database's contracts of the period {want} (by number, down)")
    for r, (no, d, loan, active) in zip(rows, want):
        for col, db in (("Заем (лв)", loan), ("Активна сума", active)):
            if abs(float(r[col]) - float(db)) > 0.005:
                raise StepFailed(f"the CSV's \"{col}\" of No {no} is {r[col]}, the database's {float(db):.2f}")
        line = [l for l in pdf if f" {no} {r['Дата на сключване']} " in f" {l} "]
        if not line or f" {float(loan):.2f} " not in f" {line[0]} " or f" {float(active):.2f} " not in f" {line[0]} ":
            raise StepFailed(f"the register's PDF: No {no} with {float(loan):.2f} and {float(active):.2f} not in {line}")
    active_sum = float(w.shop.value("select sum(ACTIVE_AMOUNT) from CONTRACTS where STATUS = 2"))
    shown = sums.get("Сума във всички активни договори:")
    if shown is None or abs(float(shown) - active_sum) > 0.005:
        raise StepFailed(f"the CSV's \"Сума във всички активни договори\" is {shown}, the database's {active_sum:.2f}")
    w.register_pdf = w.register_csv = None


def check_day_one_rows(w):
    for no in (1, 2):
        st = w.shop.value(f"select STATUS from CONTRACTS where CONTRACT_NO = {no}")
        if st != "2":
            raise StepFailed(f"contract No {no} has status {st}, not 2 (signed)")
    n = w.shop.value("select count(*) from CLIENTS")
    if n != "1":
        raise StepFailed(f"{n} clients in the database, not 1")


# the end of the day of the change: 313 лв = 160.03 €, No 4 paid 53.07, No 1 redeemed for 205.68
EURO_DAY_END = round(to_euro(313) + 53.07 + 205.68, 2)

DAYS = [
    Day("29.12.2025", "нов обект: настройки, оператор, начална каса, клиент, два договора, билети в PDF", [
        ("първоначални настройки", first_run),
        ("смяна на оператор", take_shift, OPERATOR_PASS),
        ("начална каса", start_cash, "1100.00"),   # enough for the 300.00 of 31.12
        ("нов клиент", new_client, "Мария"),
        ("нов заем", new_contract, "Мария", "Златна гривна 14к, 8 гр.", 500, 30, 10, 2),
        ("заложен билет в PDF", ticket_pdf, "билет-1"),
        ("втори заем", new_contract, "Мария", "Сребърна верижка 925, 12 гр.", 200, 30, 10, 2),
        ("заложен билет в PDF", ticket_pdf, "билет-2"),
        ("заем, който ще просрочи", later.pledge_to_default),
    ], end="Изход", checks=[check_day_one_rows, check_ticket_pdfs],
        cash=f"{1100 - 500 - 200 - 100:.2f}"),   # start, No 1 paid out, No 2 paid out, No 3 (the ring) paid out
    # a day after the signing: one day of the monthly rates, 10 % and 2 % per 30 days, on the principal:
    # No 1: 500 / 30 * 1 * 10 / 100 = 1.67 interest, 500 / 30 * 1 * 2 / 100 = 0.33 fee
    # No 2: 200 / 30 * 1 * 10 / 100 = 0.67, 200 / 30 * 1 * 2 / 100 = 0.13: 0.80 carried over by the additional loan
    # No 1 after the payment, 400 from today: 5 days for 400 / 30 * 5 * (10 + 2) / 100 = 6.67 + 1.33 = 8.00
    Day("30.12.2025", "частично плащане, допълнителна сума, удължаване; регистърът търсен, подреден, отпечатан, в CSV; SIGTERM", [
        ("частично плащане", part_payment, 1, "102.00",
         {"Лихви": "1.67", "Такси": "0.33", "Сметка лихви и такси": "2.00"}, "100.00"),
        ("допълнителна сума", additional_loan, 2, "100.00",
         {"Активна главница": "200.00", "Нова главница": "300.00", "Натрупани лихви и такси": "0.80"}),
        ("удължаване", prolong, 1, "8.00",
         {"Активна главница": "400.00", "Лихви": "6.67", "Такса": "1.33", "Платени лихви и такси": "8.00",
          "Предплатено нов билет": "0.00"}),
        ("регистър на сделките", register_work, 2, "гривна", 1),
        ("регистър на сделките", open_contracts, "800.00"),   # No 1: 400, No 2: 300, No 3: 100
    ], end="SIGTERM", checks=[check_receipts, check_register_files, check_day_two_rows],
        cash=f"{300 + 102 - 100 + 8:.2f}"),   # start, No 1 paid, No 2 added, No 1 prolonged
    # No 2 redeemed a day after its additional loan: 300 / 30 * 1 * 10 / 100 = 1.00 interest, under the tariff's
    # minimum interest of 2.00 лв; 300 / 30 * 1 * 2 / 100 = 0.20 fee; and the 0.80 carried: 300 + 2.20 + 0.80 = 303.00
    Day("31.12.2025", "втори клиент, четвърти договор и билет; приключване; касова наличност; смяна на оператор; просрочие", [
        ("нов клиент", new_client, "Георги"),
        ("нов заем", new_contract, "Георги", "Телефон Samsung Galaxy A54, IMEI 356789104563211", 300, 30, 10, 2),
        ("заложен билет в PDF", ticket_pdf, "билет-3"),
        ("приключване", redeem, 2, {"Активна главница": "300.00", "Лихви": "2.00", "Такса": "0.20",
                                    "Л.и Т. от предх. период": "0.80", "Общо лихви и такси": "3.00"}, 303.00),
        ("касова наличност", cash_check, f"{310 - 300 + 303:.2f}"),
        ("смяна на оператор", shift_change, f"{310 - 300 + 303:.2f}", f"{310 - 300 + 303:.2f}"),
        ("просрочие на пръстена", later.default_contract),
    ], end="Изход", checks=[check_ticket_pdfs, check_receipts, check_shift, later.check_default],
        cash=f"{310 - 300 + 303:.2f}"),   # start, No 4 paid out, No 2 redeemed; the default moves no money
    Day("02.01.2026", "първи работен ден на 2026 г., обектът още в лева", [
        ("регистър на сделките", open_contracts, "700.00"),   # No 1: 400, No 4: 300
    ], end="Изход", cash=f"{313:.2f}"),
    # the leva contracts in euro: No 1 (the successor, 400 лв = 204.52 €, from 04.01) and No 4 (300 лв = 153.39 €,
    # from 31.12); the minimum interest 2.00 лв = 1.02 €.
    # No 4 pays for 5 days: 153.39 / 30 * 5 * 10 / 100 = 2.56 interest, 153.39 / 30 * 5 * 2 / 100 = 0.51 fee, and 50.00
    # of its principal: 53.07 €
    # No 1 is redeemed after 1 day: 204.52 / 30 * 1 * 10 / 100 = 0.68, under the minimum 1.02; 204.52 / 30 * 1 * 2 / 100
    # = 0.14 fee: 204.52 + 1.02 + 0.14 = 205.68 €
    Day("05.01.2026", "преминаване към евро; договори от лева платени и приключени в евро; касовата наличност в евро", [
        ("преминаване към евро", change_to_euro, [400, 300], 313),
        ("касова наличност", cash_check, f"{to_euro(313):.2f}"),
        ("частично плащане в евро", part_payment, 4, "53.07",
         {"Активна главница": "153.39", "Лихви": "2.56", "Такси": "0.51", "Сметка лихви и такси": "3.07"}, "50.00"),
        ("приключване в евро", redeem, 1, {"Активна главница": "204.52", "Лихви": "1.02", "Такса": "0.14",
                                           "Общо лихви и такси": "1.16"}, 205.68),
        ("касова наличност", cash_check, f"{to_euro(313) + 53.07 + 205.68:.2f}"),
        ("регистър на сделките", open_contracts, f"{to_euro(300) - 50:.2f}"),   # No 4: 153.39 - 50.00
    ], end="Изход", checks=[check_receipts],
        cash=f"{EURO_DAY_END:.2f}"),   # start (313 лв = 160.03 €), No 4 paid, No 1 redeemed
    Day("06.01.2026", "продажба на просрочения залог: разписка и фактура в евро; потребителски кредит", [
        ("продажба на пръстена", later.sell_pledge),
        ("нов кредит, заем и частично връщане", later.new_credit),
        ("касова наличност", cash_check, f"{EURO_DAY_END + 75 - 100 + 40 + 0.04:.2f}"),
    ], end="Изход", checks=[later.check_sale, later.check_credit], cash=f"{EURO_DAY_END + 75 - 100 + 40 + 0.04:.2f}"),
    # the end of 05.01; 75.00 in (the ring sold); 100.00 out (credit loan); 40.00 + 0.04 in (credit return, 1 day at 3 %)
    Day("07.01.2026", "обща справка; паричните операции с графиката; архив и възстановяване; експорт в централа", [
        # the leva days: 1100 paid out on four contracts, 100 added to No 2; 313 лв at the end of 02.01
        ("обща справка, дните в лева", later.day_report, "29.12.2025", "02.01.2026",
         dict(StartCash="1100.00", Kredit=f"{500 + 200 + 100 + 300:.2f}", AddOns="100.00", EndCash="313.00", Check="-"), True),
        ("обща справка, дните в евро", later.day_report, "05.01.2026", "07.01.2026",
         dict(StartCash=f"{to_euro(313):.2f}", SalesSum="75.00", CreditLoans="100.00",
              EndCash=f"{EURO_DAY_END + 75 - 100 + 40.04:.2f}", Check="няма")),   # no 08.01 yet
        ("парични операции с графиката", later.cash_flow_chart),
        ("архив и възстановяване", later.backup_and_restore),
        ("експорт на обекта във файл", later.branch_export),
        ("централа: настройка и импорт от обекта", later.head_office_import),
    ], end="Изход", checks=[later.check_restore, later.check_head_office],
        cash=f"{EURO_DAY_END + 75 - 100 + 40.04:.2f}"),   # no movement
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
        self.receipts = []
        self.register_pdf = self.register_csv = None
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

    def window_menu(self, title, button, item):
        """A tool button's menu in a window, and its item chosen."""
        s = self.screen
        s.press(title, button, kind="QToolButton")
        for _ in range(50):
            menus = [x for x in s.look() if x["class"] == "QMenu"]
            hits = [x for m in menus for x in m["widgets"] if x["kind"] == "menuitem" and x["text"].replace("&", "") == item]
            if hits:
                s.click(hits[0])
                return
            time.sleep(0.1)
        raise StepFailed(f"\"{title}\": the menu of \"{button}\" has no \"{item}\"")

    def currency(self):
        return "€" if self.note.get("converted") else "лв"

    def money(self, x):
        return f"{x:.2f} {self.currency()}"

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

    def preview_to_pdf(self, name, moment, button="Запиши като PDF"):
        """The print preview on screen: its PDF button, the file named, the preview closed."""
        s = self.screen
        prev = self.window_of_class("QPrintPreviewDialog")
        self.look_at(moment)
        s.click(s.find(prev, text=button))
        path = self.save_file_as(name)
        # the preview closes; when the closing file dialog left the keyboard elsewhere, the
        # preview is clicked (on its grey margin) and asked again
        for _ in range(3):
            s.key("Escape")
            deadline = time.time() + 4
            while time.time() < deadline:
                prevs = [x for x in s.look() if x["class"] == "QPrintPreviewDialog"]
                if not prevs:
                    return path
                time.sleep(0.2)
            fx, fy, fw, fh = prevs[0]["client"]
            s.xdo("mousemove", fx + 20, fy + fh - 20)
            s.xdo("click", 1)
        raise StepFailed("the print preview does not close")

    def value_beside(self, window, caption):
        """The text of the field in the row of a caption (a dialog's read-only figures have no names)."""
        s = self.screen
        label = s.find(window, text=caption, kind="QLabel", enabled=None)
        lx, ly, lw, lh = label["rect"]
        mid = ly + lh / 2
        row = [x for x in window["widgets"] if x is not label and x["kind"] in ("QLineEdit", "QDateEdit", "QLabel")
               and x["rect"][0] > lx + lw - 2 and x["rect"][1] <= mid <= x["rect"][1] + x["rect"][3]
               and x["rect"][2] > 0]
        if not row:
            raise StepFailed(f"\"{window['title']}\": no field beside \"{caption}\"")
        return min(row, key=lambda x: x["rect"][0]).get("text", "")

    def save_file_as(self, name, ext="pdf"):
        """The file dialog: the file's full path typed, Enter."""
        s = self.screen
        dlg = self.window_of_class("QFileDialog")
        # the name typed in Latin letters: xdotool maps each Cyrillic letter to a spare key as it
        # types, and under load a letter can go missing in every try
        path = os.path.join(self.out, f"{self.day.date}-{latin(name)}.{ext}")
        # a key lost on the way is typed again, as a person corrects a typo; three tries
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
        # the day's own lines add up to it: its start cash and every money entry of the day
        # (the journal the program writes beside each money row, reversals included)
        start = sh.value(f"select CASH from START_CASH where THE_DAY = '{y}-{m}-{d}'")
        moves = sh.value("select coalesce(sum(AMOUNT), 0) from MONEY_JOURNAL "
                         f"where MOVE_DATE = '{y}-{m}-{d}' and BRANCH_ID is null")
        if start is not None and abs(float(start) + float(moves) - float(end_cash)) > 0.005:
            raise StepFailed(f"the day's lines of {day.date}: start cash {start} and the day's money entries {float(moves):.2f} "
                             f"do not make its end cash {end_cash}")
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
