#!/usr/bin/env python3
"""The include check on small trees: one clean, then one break per rule; each
break must fail the check and name the file, the line and the rule."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")

CLEAN = {
    "AppFramework/BaseDM.h": "#pragma once\n",
    "AppFramework/ui/MessageForm.h": "#pragma once\n#include <QDialog>\n",
    "app/money/ChargeRules.h": "#pragma once\n#include <QDate>\n",
    "app/data/DM.h": '#pragma once\n#include "BaseDM.h"\n#include "money/ChargeRules.h"\n',
    "app/documents/dmRep.h": '#pragma once\n#include "data/DM.h"\n',
    "app/cash/CashOps.h": '#pragma once\n#include "data/DM.h"\n',
    "app/cash/EditCashForm.h": '#pragma once\n#include "ui/MessageForm.h"\n#include "cash/CashOps.h"\n',
    "app/contracts/EditContractForm.h": '#pragma once\n#include "ui/MessageForm.h"\n#include "documents/dmRep.h"\n',
    "app/MainForm.h": '#pragma once\n#include "contracts/EditContractForm.h"\n#include "cash/EditCashForm.h"\n',
    "bench/DemoShop.h": "#pragma once\n",
}

# (what is added, the file and line the check must name, the rule's words)
CASES = [
    ({"app/money/Dues.h": '#pragma once\n#include <QDate>\n#include "data/DM.h"\n'},
     "app/money/Dues.h:3", "upward: money includes data"),
    ({"app/money/Dues.h": '#pragma once\n#include "BaseDM.h"\n'},
     "app/money/Dues.h:2", "money includes a database or a widget"),
    ({"app/money/Dues.h": '#pragma once\n#include <QWidget>\n'},
     "app/money/Dues.h:2", "money uses a database or a widget"),
    ({"app/data/CashBook.h": '#pragma once\n#include "cash/CashOps.h"\n'},
     "app/data/CashBook.h:2", "upward: data includes subsystems"),
    ({"app/cash/Till.h": '#pragma once\n#include "contracts/Row.h"\n',
      "app/contracts/Row.h": '#pragma once\n#include "cash/CashOps.h"\n'},
     "app/cash/Till.h:2", "circle: app/cash and app/contracts"),
    ({"app/cash/CashOps.cpp": '#include "cash/CashOps.h"\n#include "cash/EditCashForm.h"\n'},
     "app/cash/CashOps.cpp:2", "an operation (no widgets) includes a window"),
    ({"app/contracts/PickForm.h": '#pragma once\n#include <QDialog>\n#include "cash/EditCashForm.h"\n'},
     "app/contracts/PickForm.h:3", "a window of app/contracts includes a window of app/cash"),
    ({"app/cash/CashOps.cpp": '#include "MainForm.h"\n'},
     "app/cash/CashOps.cpp:1", "upward: subsystems includes program"),
    ({"app/cash/CashOps.cpp": '#include "DemoShop.h"\n'},
     "app/cash/CashOps.cpp:1", "the program never includes bench/ or tests/"),
    ({"app/stock/Stock.h": '#pragma once\n#include "data/DM.h"\n'},
     "app/stock/Stock.h:2", "app/stock stands on no floor"),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        p = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr


def main():
    failures = 0
    code, out = run(CLEAN)
    if code != 0:
        print("clean tree refused:\n" + out)
        failures += 1
    for extra, where, rule in CASES:
        code, out = run({**CLEAN, **extra})
        named = any(line.startswith(where + ":") and rule in line for line in out.splitlines())
        if code != 1 or not named:
            print("expected exit 1 and '%s ... %s', got %d:\n%s" % (where, rule, code, out))
            failures += 1
    print("%d of %d cases wrong" % (failures, len(CASES) + 1))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
