"""The later roads of the week: a contract that is not paid and defaults, the
sale of its pledge (sale note and invoice), a consumer credit, the week's
report, the cash-flow chart, a backup and a restore, and the branch's
export into a head office. The steps take the week (w) as week.py's do; the
table DAYS in week.py says when each runs."""
import os
import re
import subprocess
import sys
import time

from screen import StepFailed
from shop import Shop, pdf_text

MAIN = "ИС Корвина"

# the contract that is not paid: signed on the first day, defaulted on the third
PLEDGE = dict(who="Мария", description="Златен пръстен 14к, 3 гр.", loan=100, term=30, rate=10, fee=2)
ASKED = "120.00"          # the price asked for the pledge at the default, in leva
SOLD = "75.00"            # the price it is sold for, in euro
BUYER = dict(eBuyer="Петър Колев Стоянов", eBuyerEgn="8803154427", eBuyerAddress="ул. Гладстон 7")


def _week():
    """week.py, whether it runs as the script or was imported."""
    m = sys.modules.get("__main__")
    return m if hasattr(m, "DAYS") else sys.modules["week"]


def _cell(w, window, header, text):
    """The cell of a register's column (its heading begins so) that shows this text."""
    cols = [x for x in window["widgets"] if x["kind"] == "header" and x.get("text", "").startswith(header)]
    if not cols:
        raise StepFailed(f"\"{window['title']}\" has no column \"{header}\"")
    x0, _, cw, _ = cols[0]["rect"]
    for c in window["widgets"]:
        if c["kind"] == "cell" and c.get("text") == text and x0 <= c["rect"][0] + c["rect"][2] // 2 < x0 + cw:
            return c
    raise StepFailed(f"\"{window['title']}\": no row with {text!r} under \"{header}\"")


def pdf_from_preview(w, name):
    """"Запиши като PDF" in the print preview on screen, the preview closed after."""
    return w.preview_to_pdf(name, f"{name}-преглед")


# --------------------------------------------------------------------------------------------
# day 1 and day 3: the contract that defaults

def pledge_to_default(w):
    """A third contract of the first day, for a ring; the client will not come back."""
    p = PLEDGE
    _week().new_contract(w, p["who"], p["description"], p["loan"], p["term"], p["rate"], p["fee"])
    w.note["pledge_no"] = w.note["contract"]["no"]
    s = w.screen
    T = "Заложен билет [преглед]"
    s.press(T, "Изход")
    w.no_message()
    s.wait_gone(T)


def default_contract(w):
    """"Неиздължил се" on the ring's contract, from the register: the pledge goes to the obtained
    goods at the price typed over the one proposed."""
    s = w.screen
    no = w.note["pledge_no"]
    # found by its number as the operator finds any contract (the register keeps the number typed last)
    T = _week().open_contract(w, no)
    R = s.wait_window("Регистър на сключените сделки")
    s.press(T, "Неиздължил се")
    D = "Прекратяване на договор"
    s.wait_window(D)
    w.look_at("просрочие")
    s.fill(D, dict(eAsked=ASKED))
    s.press(D, "ОК")   # the operation dialogs' own Cyrillic word
    w.no_message()
    s.wait_gone(D)
    form = s.wait_window(T)
    if s.find(form, name="btnDefault", enabled=None)["enabled"]:
        raise StepFailed("the contract did not default: \"Неиздължил се\" is still enabled")
    s.press(T, "Изход")
    w.no_message()
    s.wait_gone(T)
    s.press(R["title"], "Затвори")
    s.wait_gone(R["title"])


def check_default(w):
    """The defaulted contract has status 4 and ended on its day; its pledge is obtained goods
    valued at the loan, offered at the price typed."""
    no = w.note["pledge_no"]
    row = w.shop.sql(f"select STATUS, CONTRACT_END, ID from CONTRACTS where CONTRACT_NO = {no}")
    if not row or row[0][0] != "4" or row[0][1] != "2025-12-31":
        raise StepFailed(f"contract No {no} after its default: {row} (expected status 4, ended 2025-12-31)")
    goods = w.shop.sql(f"select ITEM_VALUE, MIN_SALE_PRICE, OWN_DATE, SOLD_DATE from OBTAINED_GOODS where CONTRACT_ID = {row[0][2]}")
    want = [[f"{PLEDGE['loan']:.2f}", ASKED, "2025-12-31", "<null>"]]
    if [[_money(r[0]), _money(r[1]), r[2], r[3]] for r in goods] != want:
        raise StepFailed(f"obtained goods of contract No {no}: {goods}, expected {want}")


def _money(v):
    try:
        return f"{float(v):.2f}"
    except ValueError:
        return v


# --------------------------------------------------------------------------------------------
# day 5: the ring sold to a new buyer, its sale note and invoice; a consumer credit

def sell_pledge(w):
    """"Придобити": the ring's row opened, its sale typed (the price dates the sale today), the
    sale note ("Разписка") and the invoice ("Фактура") saved as PDF."""
    s = w.screen
    s.press(MAIN, "Придобити", kind="QToolButton")
    R = s.wait_window("Регистър на извършените продажби")
    w.check_register(R)
    # the register opens on the goods taken this year; the ring came on the last day of the last
    _set_date(w, R["title"], "dtFrom", "01.12.2025")
    s.click(s.find(s.wait_window("Регистър на извършените продажби"), name="btnRefresh"))
    time.sleep(0.5)
    R = s.wait_window("Регистър на извършените продажби")
    s.click(_cell(w, R, "Зал. билет №", w.note["pledge_no"]), double=True)
    T = "Придобити стоки [редакция]"
    s.wait_window(T)
    s.fill(T, dict(eSoldPrice=SOLD))
    s.fill(T, BUYER)
    w.look_at("продажба")
    s.press(T, "Разписка")
    w.note["sale_note"] = pdf_from_preview(w, "разписка")
    w.no_message()
    s.press(T, "Фактура")
    I = "Фактура [добавяне]"
    s.wait_window(I)
    s.fill(I, dict(cbPlace="Пловдив", cbCity="Пловдив", cbReceiver=BUYER["eBuyer"], cbCreator=_week().OPERATOR))
    w.look_at("фактура")
    s.press(I, "Печат")
    w.note["invoice"] = pdf_from_preview(w, "фактура")
    w.no_message()
    s.press(I, "OK")
    w.no_message()
    s.wait_gone(I)
    if s.windows_titled(s.look(), "Фактури"):
        s.press("Фактури", "Затвори")
        s.wait_gone("Фактури")
    # all is saved: "Изход" asks nothing
    s.press(T, "Изход")
    w.no_message()
    s.wait_gone(T)
    s.press(R["title"], "Затвори")
    s.wait_gone(R["title"])


def check_sale(w):
    """The sale as the database holds it, and the sale note and the invoice show it, in euro."""
    row = w.shop.sql("select G.SOLD_PRICE, G.SOLD_DATE, G.BELEZHKA_NOMER, I.NUMBER, D.DETAIL_PRICE, D.DETAIL_QTY "
                     "from OBTAINED_GOODS G join CONTRACTS C on C.ID = G.CONTRACT_ID "
                     "left join INVOICES I on I.ID = G.INVOICE_ID left join INVOICE_DETAILS D on D.INVOICE_ID = I.ID "
                     f"where C.CONTRACT_NO = {w.note['pledge_no']}")
    if len(row) != 1:
        raise StepFailed(f"the ring's goods row and its invoice: {row}")
    r = row[0]
    price, day, note_no, invoice_no = _money(r[0]), r[1], r[2], r[3]
    if price != SOLD or day != "2026-01-06" or "<null>" in r:
        raise StepFailed(f"the sale in the database: {r}; expected {SOLD} on 2026-01-06 with a sale note and an invoice")
    invoice_no = f"{int(invoice_no):010d}"   # printed with its leading zeros
    net = float(r[-2]) * float(r[-1])
    vat = round(float(SOLD) - net, 2)
    note = " ".join(pdf_text(w.note["sale_note"]).split())
    for what, figure in {"сума": f"Общо сума: {price}", "описание": PLEDGE["description"], "купувач": BUYER["eBuyer"],
                         "номер": f"СТОКОВА РАЗПИСКА № {note_no}"}.items():
        if figure not in note:
            raise StepFailed(f"the sale note: {what} {figure!r} (from the database) is not on it:\n{note}")
    inv = " ".join(pdf_text(w.note["invoice"]).split())
    for what, figure in {"номер": invoice_no, "купувач": BUYER["eBuyer"], "общо": price, "без ДДС": f"{net:.2f}",
                         "ДДС": f"{vat:.2f}", "валута": "евро"}.items():
        if figure not in inv:
            raise StepFailed(f"the invoice: {what} {figure!r} (from the database) is not on it:\n{inv}")
    if re.search(r"\bлв\b|\bлева\b", inv):
        raise StepFailed(f"the invoice of a euro sale speaks of leva:\n{inv}")


CREDIT_LOAN, CREDIT_RATE, CREDIT_RETURN = 100, 3, 40   # euro, % a month, euro of principal back


def credit_interest(principal, days, rate=CREDIT_RATE):
    """A monthly rate charged by the day."""
    return round(principal * rate / 100 * days / 30 + 1e-9, 2)


def new_credit(w):
    """"Нов Кредит": the client, one item, one loan paid out, signed; then a part of it returned."""
    s = w.screen
    s.menu("Системни", "Нов Кредит")
    T = "Кредит [нов]"
    s.wait_window(T)
    s.press(T, "Картотека Клиенти")
    P = "Клиенти [избор]"
    picker = s.wait_window(P)
    w.client_row(picker, "Георги")
    s.press(P, "Избери")
    s.wait_gone(P)
    s.click(s.find(s.wait_window(T), name="btnAddItem"))
    I = "Сток" + "a" + " по заем [добавяне]"   # the window's own title, its "a" a Latin letter
    s.wait_window(I)
    s.fill(I, dict(mDescription="Лаптоп Lenovo ThinkPad T14", eItemPrice="300"))
    s.press(I, "Запис")
    w.no_message()
    s.wait_gone(I)
    s.click(s.find(s.wait_window(T), name="btnAddLoan"))
    L = "Даден заем [добавяне]"
    s.wait_window(L)
    s.fill(L, dict(eAmount=f"{CREDIT_LOAN}", eTerm="30", eInterest=f"{CREDIT_RATE}"))
    way = s.find(s.wait_window(L), name="cbInterestType", enabled=None).get("text")
    if way != "Месечна (30дни)":   # the way a new loan proposes
        raise StepFailed(f"\"{L}\" proposes {way!r}, not \"Месечна (30дни)\"")
    w.look_at("кредит-заем")
    s.press(L, "Запис")
    w.no_message()
    s.wait_gone(L)
    s.press(T, "Подписан")
    w.no_message()
    # the loan paid out prints its expense order, like every other money out of the desk
    w.note["credit_out"] = pdf_from_preview(w, "кредит-разходен-ордер")
    form = s.wait_window("Кредит [преглед]")
    w.note["credit_no"] = s.find(form, name="eCreditNo", enabled=None)["text"]
    # a part of the loan comes back the same day
    s.press("Кредит [преглед]", "Част.Връщ.")
    D = "Изплащане на заем"
    s.wait_window(D)
    s.click(s.find(s.wait_window(D), name="rbPartial"))
    s.fill(D, dict(ePrincipal=f"{CREDIT_RETURN}"))
    s.press(D, "Сметни общо")
    total = s.find(s.wait_window(D), name="eTotalPaid", enabled=None)["text"]
    want = f"{CREDIT_RETURN + credit_interest(CREDIT_RETURN, 1):.2f}"
    w.look_at("кредит-връщане")
    if total != want:
        raise StepFailed(f"\"{D}\": the total shows {total}, worked out by hand {want}")
    s.press(D, "OK")
    w.no_message()
    s.wait_gone(D)
    w.note["credit_in"] = pdf_from_preview(w, "кредит-приходен-ордер")
    s.press("Кредит [преглед]", "Изход")
    w.no_message()
    s.wait_gone("Кредит [преглед]")
    if s.windows_titled(s.look(), "Кредити"):
        s.press("Кредити", "Затвори")
        s.wait_gone("Кредити")


def check_credit(w):
    no = w.note["credit_no"]
    rows = w.shop.sql("select C.STATUS, L.LOAN_AMOUNT, L.LOAN_ACTIVE_AMOUNT, R.RETURN_AMOUNT, R.RETURN_INTEREST "
                      "from CREDITS C join CREDIT_LOANS L on L.CREDIT_ID = C.ID join CREDIT_RETURNS R on R.CREDIT_ID = C.ID "
                      f"where C.CREDIT_NO = {no}")
    want = [["2", f"{CREDIT_LOAN:.2f}", f"{CREDIT_LOAN - CREDIT_RETURN:.2f}", f"{CREDIT_RETURN:.2f}",
             f"{credit_interest(CREDIT_RETURN, 1):.2f}"]]
    got = [[r[0]] + [_money(v) for v in r[1:]] for r in rows]
    if got != want:
        raise StepFailed(f"credit No {no} in the database: {got}, expected {want}")
    # the expense order of the loan and the receipt of the return: their numbers and sums as stored
    orders = w.shop.sql("select L.RO_NUMBER, L.LOAN_AMOUNT, R.PO_NUMBER, R.RETURN_AMOUNT + R.RETURN_INTEREST "
                        "from CREDITS C join CREDIT_LOANS L on L.CREDIT_ID = C.ID join CREDIT_RETURNS R on R.CREDIT_ID = C.ID "
                        f"where C.CREDIT_NO = {no}")[0]
    for what, path, number, amount in (("разходният ордер на заема", w.note["credit_out"], orders[0], orders[1]),
                                       ("приходният ордер на връщането", w.note["credit_in"], orders[2], orders[3])):
        text = " ".join(pdf_text(path).split())
        for figure in (f"{int(number):010d}", f"{_money(amount)} €"):
            if figure not in text:
                raise StepFailed(f"{what}: {figure!r} (from the database) is not on it:\n{text}")


# --------------------------------------------------------------------------------------------
# day 6: the week's report, the cash-flow chart, a backup and its restore

def _set_date(w, title, name, date):
    s = w.screen
    s.click(s.find(s.wait_window(title), name=name))
    s.key("Home")
    s.type(date)
    s.key("Tab")
    got = s.find(s.wait_window(title), name=name, enabled=None).get("text")
    if got != date:
        raise StepFailed(f"\"{title}\": {name} shows {got!r} after typing {date!r}")


# the lines that move the cash, with their signs: "Суми Каса" (principals, sales, the desk's own
# movements) and the interest and fees taken ("Лихви и такси"; the gain on sales is in "Продажби")
CASH_LINES = {"Returned": 1, "Kredit": -1, "AddOns": -1, "CreditLoans": -1, "CashIn": 1, "CashOut": -1,
              "Expenses": -1, "SalesSum": 1, "Interest": 1, "Interest2": 1, "Interest3": 1, "Interest4": 1}


def day_report(w, date_from, date_to, want, leva=False):
    """"Обща Справка" for a period: the figures worked out by hand ("DB calc", Check, says "-" when
    the end cash meets the stored start cash of the next day, "няма" when that day has none yet),
    and the panel's cash lines adding up from start to end."""
    s = w.screen
    s.menu("Справки", "Обща Справка")
    T = "Обща Справка"
    s.wait_window(T)
    _set_date(w, T, "dtFrom", date_from)
    _set_date(w, T, "dtTo", date_to)
    s.click(s.find(s.wait_window(T), name="btnBarRefresh"))
    time.sleep(1)
    if leva:   # the days before the change as they were kept; the box runs the report again
        s.click(s.find(s.wait_window(T), name="chkLeva"))
        time.sleep(1)
    R = s.wait_window(T)
    w.look_at(f"обща-справка-{date_from}")
    fig = {}
    for x in R["widgets"]:
        if x.get("name", "").startswith("lbl") and x["kind"] == "QLabel":
            fig[x["name"][3:]] = x.get("text", "")
    num = lambda k: float(fig.get(k, "0").replace(",", ".") or 0) if fig.get(k, "-") not in ("-", "") else 0.0
    for k, v in want.items():
        if fig.get(k) != v:
            raise StepFailed(f"\"{T}\" {date_from}–{date_to}: {k} shows {fig.get(k)!r}, worked out by hand {v}; all: {fig}")
    total = num("StartCash") + sum(sign * num(k) for k, sign in CASH_LINES.items())
    if abs(total - num("EndCash")) > 0.005:
        raise StepFailed(f"\"{T}\" {date_from}–{date_to}: start cash and the cash lines give {total:.2f}, "
                         f"the end cash shows {fig.get('EndCash')}; all: {fig}")
    s.press(R["title"], "Затвори")
    s.wait_gone(R["title"])


def cash_flow_chart(w):
    """"Парични операции по документи" with its chart: in sight, whole, and drawn (the
    screenshot's chart area is not one flat colour)."""
    s = w.screen
    s.menu("Справки", "Парични операции по документи")
    T = "Парични операции по документи"
    s.wait_window(T)
    time.sleep(1)
    R = s.wait_window(T)
    chart = s.find(R, name="ChartView", enabled=None)
    x, y, cw, ch = chart["rect"]
    if cw < 150 or ch < 150:
        raise StepFailed(f"the chart of \"{T}\" is {cw}x{ch}, too small to read")
    shot = s.shot(f"{w.day.date}-парични-операции")
    w.check_screen()
    r = subprocess.run(["convert", shot, "-crop", f"{cw}x{ch}+{x}+{y}", "-colorspace", "Gray", "-format",
                        "%[fx:standard_deviation]", "info:"], capture_output=True, text=True)
    if r.returncode != 0 or float(r.stdout.strip() or 0) < 0.02:
        raise StepFailed(f"the chart of \"{T}\" looks empty (deviation {r.stdout.strip()!r} {r.stderr.strip()})")
    s.press(R["title"], "Затвори")
    s.wait_gone(R["title"])


def backup_and_restore(w):
    """"Архивиране" with its note, then "Възстановяване" of that very backup."""
    s = w.screen
    s.menu("Системни", "Архивиране")
    N = "Бележки към архив"
    s.wait_window(N, timeout=60)
    w.look_at("архив-бележка")
    s.press(N, "OK")
    s.wait_gone(N)
    w.no_message()
    s.menu("Системни", "Архиви")
    time.sleep(0.5)
    for _ in range(50):
        items = [x for m in s.look() if m["class"] == "QMenu" for x in m["widgets"]
                 if x["kind"] == "menuitem" and x["text"].replace("&", "") == "Възстановяване"]
        if items:
            s.click(items[0])
            break
        time.sleep(0.1)
    else:
        raise StepFailed("the menu \"Архиви\" shows no \"Възстановяване\"")
    T = "Възстановяване на данни от архив"
    win = s.wait_window(T)
    w.note["restored"] = s.find(win, name="lblFile", enabled=None).get("text")
    w.look_at("възстановяване")
    s.press(T, "OK")
    m = s.message(10)
    if not m or "ще бъдат заменени" not in m[1]:
        raise StepFailed(f"no question before the restore: {m and m[1]}")
    s.click(s.find(m[0], text="Да", kind="QPushButton"))
    m = s.message(60)
    if not m or "успешно възстановен" not in m[1]:
        raise StepFailed(f"the restore did not say it was done: {m and m[1]}")
    s.click(s.find(m[0], kind="QPushButton"))
    w.no_message()


TABLES = ["CLIENTS", "CONTRACTS", "OBTAINED_GOODS", "INVOICES", "INVOICE_DETAILS", "CREDITS", "CREDIT_LOANS",
          "CREDIT_RETURNS", "CASH", "START_CASH", "BUYERS"]


def check_restore(w):
    """The restored database is the backup: the backup file restored apart (gbak) holds the same
    rows as the shop's database, table by table, and both pass gfix."""
    sh = w.shop
    name = w.note.get("restored")
    path = os.path.join(sh.folder, "Backup", name or "-")
    if not name or not os.path.exists(path) or not name.startswith("20260107"):
        raise StepFailed(f"the backup restored ({name!r}) is not one of 07.01.2026 in Backup/")
    apart = Shop(sh.program, sh.probe, os.path.join(w.out, "restored"), sh.screen)
    if os.path.exists(apart.db):
        os.remove(apart.db)
    r = subprocess.run(["gbak", "-c", "-user", "SYSDBA", path, apart.db], capture_output=True, text=True,
                       env=apart._env(), timeout=120)
    if r.returncode != 0:
        raise StepFailed(f"gbak -c of {name}: {(r.stdout + r.stderr).strip()}")
    apart.gfix()
    q = " union all ".join(f"select '{t}', count(*) from {t}" for t in TABLES)
    mine, theirs = sh.sql(q), apart.sql(q)
    if mine != theirs:
        raise StepFailed(f"the restored database holds {mine}, its backup {theirs}")
    counts = {t: int(n) for t, n in mine}
    # four contracts signed and the successor of the prolonged one
    want = {"CLIENTS": 2, "CONTRACTS": 5, "OBTAINED_GOODS": 1, "INVOICES": 1, "CREDITS": 1, "CREDIT_LOANS": 1,
            "CREDIT_RETURNS": 1}
    if any(counts[t] != n for t, n in want.items()):
        raise StepFailed(f"rows after the restore: {counts}; the week wrote {want}")


# --------------------------------------------------------------------------------------------
# day 6: the branch's file into a head office of its own data folder

BRANCH_CODE, BRANCH_KEY = "7", "Zlato-i-Zaem-7"


def _submenu(w, button, sub, item):
    """An entry of a submenu of a toolbar menu of the main window."""
    s = w.screen
    s.menu(button, sub)
    time.sleep(0.5)
    for _ in range(50):
        items = [x for m in s.look() if m["class"] == "QMenu" for x in m["widgets"]
                 if x["kind"] == "menuitem" and x["text"].replace("&", "") == item]
        if items:
            if not items[0]["enabled"]:
                raise StepFailed(f"menu \"{sub}\": \"{item}\" is disabled")
            s.click(items[0])
            return
        time.sleep(0.1)
    raise StepFailed(f"the menu \"{sub}\" shows no \"{item}\"")


def _password_if_asked(w, timeout=3):
    s = w.screen
    deadline = time.time() + timeout
    while time.time() < deadline:
        if s.windows_titled(s.look(), "Въведете парола"):
            _week().admin_password(w)
            return
        time.sleep(0.2)


def _file_dialog(w, path):
    """The file dialog on screen: the full path typed (again when a key was lost), Enter."""
    s = w.screen
    dlg = w.window_of_class("QFileDialog")
    for _ in range(3):
        s.click(s.find(dlg, name="fileNameEdit"))
        s.key("ctrl+a")
        s.type(path)
        dlg = w.window_of_class("QFileDialog")
        if s.find(dlg, name="fileNameEdit").get("text") == path:
            break
    s.key("Return")


def _ok_message(w, words, timeout=60):
    s = w.screen
    m = s.message(timeout)
    if not m or words not in m[1]:
        raise StepFailed(f"expected a box saying \"{words}\": {m and m[1]}")
    s.click(s.find(m[0], kind="QPushButton"))
    time.sleep(0.3)
    return m[1]


def _type_secret(w, title, name=None, index=0):
    """The exchange key typed into a field that hides it; typed again when a key was lost."""
    s = w.screen
    for _ in range(3):
        s.click(s.find(s.wait_window(title), name=name, kind="QLineEdit", index=index))
        s.key("ctrl+a")
        s.type(BRANCH_KEY)
        if s.find(s.wait_window(title), name=name, kind="QLineEdit", index=index).get("text") == BRANCH_KEY:
            return
    raise StepFailed(f"\"{title}\": the key did not come through the keyboard")


def branch_export(w):
    """The branch's code and key ("Настройки за изпращане..."), then "Експорт във Файл"."""
    s = w.screen
    _submenu(w, "Системни", "Изпращане към централа", "Настройки за изпращане...")
    _password_if_asked(w)
    T = "Настройки за изпращане към централа"
    s.wait_window(T)
    s.fill(T, dict(eCode=BRANCH_CODE))
    for name in ("eKey", "eKey2"):
        _type_secret(w, T, name=name)
    w.look_at("настройки-изпращане")
    s.press(T, "Запис")
    w.no_message()
    s.wait_gone(T)
    _submenu(w, "Системни", "Изпращане към централа", "Експорт във Файл")
    path = os.path.join(w.out, f"обект-{BRANCH_CODE}.texp")
    _file_dialog(w, path)
    _ok_message(w, "успешно създаден")
    if not os.path.exists(path):
        raise StepFailed(f"no branch file at {path}")
    w.note["branch_file"] = path


def head_office_import(w):
    """The branch's day ends for a while; a head office on its own data folder is set up (its
    first start, "Този обект е централа", the branch and its key in "Обекти") and takes the
    branch's file in; then the branch starts again for the rest of its day."""
    s = w.screen
    week = _week()
    w.end("Изход")
    branch = w.shop
    ho = Shop(branch.program, branch.probe, os.path.join(w.out, "централа"), s)
    w.note["head_office"] = ho
    w.shop = ho
    try:
        ho.start(w.day.date, clock="12:00:00")
        T = "Първоначални настройки на обекта"
        s.wait_window(T)
        s.fill(T, dict(eAdminPass=week.ADMIN_PASS, eAdminRePass=week.ADMIN_PASS, eCompany="Злато и Заем Централа",
                       eCity="София", eAddress="бул. Витоша 1", eBulstat="204567893",
                       eWorker=week.OPERATOR, eWorkerPass=week.OPERATOR_PASS, eWorkerRePass=week.OPERATOR_PASS))
        s.press(T, "Запис")
        w.no_message()
        s.wait_gone(T)
        s.menu("Системни", "Настройки")
        week.admin_password(w)
        T = "Настройки"
        s.wait_window(T)
        s.press(T, "Експорт и Обобщаване", kind="tab")
        s.click(s.find(s.wait_window(T), name="chkHeadOffice"))
        w.look_at("централа-настройки")
        s.press(T, "OK")
        w.no_message()
        s.wait_gone(T)
        # the branch, its code and name typed into the list, then its key
        s.menu("Системни", "Обекти")
        B = "Обекти"
        s.wait_window(B)
        s.press(B, "Нов")
        time.sleep(0.5)
        s.type(BRANCH_CODE)
        s.key("Tab")
        s.type("Обект Пловдив")
        s.key("Return")
        time.sleep(0.5)
        w.no_message()
        s.press(B, "Ключ за обмен")
        K = "Ключ за обмен"
        s.wait_window(K)
        for i in range(2):
            _type_secret(w, K, index=i)
        s.press(K, "Запис")
        _ok_message(w, "Ключът на обекта е записан", timeout=10)
        s.wait_gone(K)
        w.look_at("централа-обекти")
        s.press(B, "Затвори")
        s.wait_gone(B)
        s.menu("Системни", "Импорт на данни от обект")
        _file_dialog(w, w.note["branch_file"])
        m = s.message(30)
        if not m or f"Данни от обект {BRANCH_CODE}" not in m[1]:
            raise StepFailed(f"no question naming the branch before the import: {m and m[1]}")
        s.click(s.find(m[0], text="Да", kind="QPushButton"))
        w.note["imported"] = _ok_message(w, "бяха успешно добавени")
        w.look_at("централа-импорт")
        w.end("Изход")
        ho.gfix()
    finally:
        w.shop = branch
    branch.start(w.day.date, clock="13:00:00")
    w.no_message(1)


def check_head_office(w):
    """The head office holds the branch's rows as the branch does: its contracts, goods and cash,
    figure by figure, its consumer credits with their loans and returns among them."""
    ho = w.note["head_office"]
    queries = {
        "договори": ("select count(*), sum(LOAN), sum(STATUS) from CONTRACTS", "where BRANCH_ID = {b}"),
        "стоки": ("select count(*), sum(SOLD_PRICE), sum(MIN_SALE_PRICE) from OBTAINED_GOODS", "where BRANCH_ID = {b}"),
        "каса": ("select count(*), sum(AMOUNT) from CASH", "where BRANCH_ID = {b}"),
        "кредити": ("select count(*), sum(STATUS), sum(CREDIT_NO) from CREDITS", "where BRANCH_ID = {b}"),
        "заеми по кредити": ("select count(*), sum(L.LOAN_AMOUNT) from CREDIT_LOANS L join CREDITS C on C.ID = L.CREDIT_ID",
                             "where C.BRANCH_ID = {b}"),
        "връщания по кредити": ("select count(*), sum(R.RETURN_AMOUNT), sum(R.RETURN_INTEREST) from CREDIT_RETURNS R "
                                "join CREDITS C on C.ID = R.CREDIT_ID", "where C.BRANCH_ID = {b}"),
    }
    for what, (q, where) in queries.items():
        mine = w.shop.sql(q)
        theirs = ho.sql(q + " " + where.format(b=BRANCH_CODE))
        if [[_money(v) for v in r] for r in mine] != [[_money(v) for v in r] for r in theirs]:
            raise StepFailed(f"{what}: the branch holds {mine}, the head office for branch {BRANCH_CODE} {theirs}")
    # the end cash of every day of the week, the branch's as the head office reads it
    for day in [d for d in w.note["end_cash"] if d != w.day.date]:
        d, m, y = day.split(".")
        mine = float(w.shop.value(f"select THE_CASH from GET_END_OF_THE_DAY_CASH('{y}-{m}-{d}')"))
        theirs = float(ho.value(f"select THE_CASH from GET_END_OF_THE_DAY_CASH2('{y}-{m}-{d}', {BRANCH_CODE})"))
        if abs(mine - theirs) > 0.005:
            raise StepFailed(f"the end cash of {day}: the branch {mine:.2f}, the head office for branch {BRANCH_CODE} {theirs:.2f}")
