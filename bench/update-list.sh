#!/usr/bin/env bash
# The update list on an older shop of N contracts: a database as it stood
# before the list (tests/database/before_updates.sql) filled with N contracts,
# N/5 payments and N/10 obtained goods, started once with -skip-1.6-check
# (every item runs), then started again (nothing to update). Prints the time
# to the main window's first paint of both starts and the pure time of the
# update.
#   bench/update-list.sh [N]     (build first: bash scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-100000}
BIN=./build/app/korvina
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db="$work/korvina.bvd000"
echo "create database '$db' page_size 8192 default character set WIN1251; commit;" | isql-fb -user SYSDBA -q
isql-fb -user SYSDBA -q -ch UTF8 -bail -i tests/database/before_updates.sql "$db"
cat > "$work/fill.sql" <<SQL
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE I INTEGER = 100;
DECLARE D DATE;
BEGIN
  WHILE (I < $N + 100) DO
  BEGIN
    D = DATE '2005-01-01' + MOD(I, 5000);
    INSERT INTO CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, STATUS, CONTRACT_TIME, CONTRACT_DATE, CONTRACT_TERM,
        OWN_AFTER_DAYS, LOAN, INTEREST, INTEREST_TYPE, ITEM_TYPE, ITEM_DESCRIPTION, ITEM_STATUS, ACTIVE_AMOUNT,
        ACTIVE_AMOUNT_DATE, CONTRACT_CASHOUT_DATE, CONTRACT_END, CONTRACT_PAY_DATE)
      VALUES (:I, :I, 1, 2 + MOD(:I, 3), :D, :D, 30, 10, 100 + MOD(:I, 900), 5, 1, 1 + MOD(:I, 5), 'Вещ ' || :I, 'добро',
        100, :D, :D, CASE WHEN MOD(:I, 3) > 0 THEN :D + 20 END, CASE WHEN MOD(:I, 3) > 0 THEN :D + 20 END);
    IF (MOD(I, 5) = 0) THEN
      INSERT INTO CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, LOAN_AMOUNT,
          LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE)
        VALUES (:I, :I, :D + 5, 10, 2, 100, :D, 2, 1);
    IF (MOD(I, 10) = 0) THEN
      INSERT INTO OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, DESCRIPTION,
          MIN_SALE_PRICE, SOLD_PRICE, SOLD_DATE, BUYER, BUYER_EGN)
        VALUES (:I, :I, :I, 1, 'Иван Петров', :D + 40, 'Вещ ' || :I, 150, 160, :D + 50, 'Купувач ' || MOD(:I, 997),
          '80' || (10000000 + MOD(:I, 997)));
    I = I + 1;
  END
END^
SET TERM ; ^
COMMIT;
SQL
t0=$(date +%s%N)
isql-fb -user SYSDBA -q -ch UTF8 -bail -i "$work/fill.sql" "$db"
echo "older shop of $N contracts filled in $(( ($(date +%s%N) - t0) / 1000000 )) ms ($(du -m "$db" | cut -f1) MB)"
t0=$(date +%s%N)
first=$(KORVINA_UPDATE_TIMING=1 "$BIN" --data-dir "$work" -skip-1.6-check --quit-after-first-paint 2>"$work/items.txt" | sed -n 's/first paint after \([0-9]*\) ms/\1/p')
echo "start with the update list: first paint after ${first} ms (process $(( ($(date +%s%N) - t0) / 1000000 )) ms)"
v=$(echo "select key_value from app_config where key_id = 101;" | isql-fb -user SYSDBA -q "$db" | grep -o '10[0-9]*' | head -1)
echo "stored version now: $v"
again=$("$BIN" --data-dir "$work" --quit-after-first-paint 2>/dev/null | sed -n 's/first paint after \([0-9]*\) ms/\1/p')
echo "next start (nothing to update): first paint after ${again} ms; the update took about $(( first - again )) ms"
echo "slowest items (ms):"
sort -t: -k2 -n -r "$work/items.txt" | grep '^update' | head -5 | sed 's/^/  /'
