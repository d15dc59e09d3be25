#include "ImportTables.h"

#include "db/FbConnection.h"

#include <QSet>

namespace Exchange::detail {

void PrepareImportTables(ImportTables& I, FbTransaction& tra)
{
    FbStatement st(tra);
    st.prepare(QStringLiteral(
        "select trim(RF.RDB$RELATION_NAME), trim(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
        "F.RDB$FIELD_SCALE from RDB$RELATION_FIELDS RF join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "where RF.RDB$RELATION_NAME in ('WORKERS','CLIENTS','CONTRACTS','CONTRACT_PAYMENTS','CONTRACT_ADDONS',"
        "'CONTACTINFO','OBTAINED_GOODS','CASH','START_CASH2','WORK_SHIFTS','CREDITS','CREDIT_ITEMS','CREDIT_LOANS',"
        "'CREDIT_RETURNS') order by 1, RF.RDB$FIELD_POSITION"));
    st.execute();
    QHash<QString, QHash<QString, ColType>> types;
    QHash<QString, QStringList> order;
    while (st.fetch()) {
        const QString t = st.value(0).toString(), c = st.value(1).toString();
        types[t].insert(c, typeOf(st.value(2).toInt(), st.value(3).toInt(), st.value(4).toInt()));
        order[t] << c;
    }
    st.close();
    auto build = [&](TableWriter& w, const QString& table, int counter, const QSet<QString>& leftOut,
                     const QHash<QString, ColumnRule>& rules) {
        w.table = table;
        w.counter = counter;
        w.columns.clear();
        w.types.clear();
        w.rules.clear();
        w.defaults.clear();
        w.slot.clear();
        w.slotOf.clear();
        w.slotCount = 0;
        for (const QString& c : order.value(table)) {
            if (leftOut.contains(c)) continue;
            const ColType type = types[table].value(c);
            const ColumnRule rule = rules.value(c, ColumnRule{});
            w.columns << c;
            w.types << type;
            w.rules << rule;
            const bool hasDefault =
                rule.rule == Rule::Default || rule.rule == Rule::DefaultBlank || rule.rule == Rule::DefaultMissingOrBlank;
            w.defaults.push_back(hasDefault ? FieldFromText(type, rule.def, c) : QVariant());
            w.slot.push_back(w.slotFor(rule.element.isEmpty() ? c : rule.element));
        }
        // elements read beside the columns' own
        w.idSlot = w.slotFor(QStringLiteral("ID"));
        w.egnSlot = w.slotFor(QStringLiteral("BUYER_EGN"));
        w.endSlot = w.slotFor(QStringLiteral("CONTRACT_END"));
        w.payDateSlot = w.slotFor(QStringLiteral("CONTRACT_PAY_DATE"));
        w.activeSlot = w.slotFor(QStringLiteral("ACTIVE_AMOUNT"));
        w.loanSlot = w.slotFor(QStringLiteral("LOAN"));
        w.endIdx = int(w.columns.indexOf(QStringLiteral("CONTRACT_END")));
        w.payIdx = int(w.columns.indexOf(QStringLiteral("CONTRACT_PAY_DATE")));
        w.activeIdx = int(w.columns.indexOf(QStringLiteral("ACTIVE_AMOUNT")));
        QStringList marks;
        for (int i = 0; i < w.columns.size(); ++i) marks << QStringLiteral("?");
        w.st = std::make_unique<FbStatement>(tra);
        w.st->prepare(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, w.columns.join(u','), marks.join(u',')));
    };
    auto R = [](Rule r, const QString& def = {}, const QString& element = {}) { return ColumnRule{r, def, element}; };
    const ColumnRule key = R(Rule::Key), code = R(Rule::Code);
    // workers: the name and the mark only (the password form stays at the branch)
    QSet<QString> workerOut;
    for (const QString& c : order.value(QStringLiteral("WORKERS")))
        if (c != QLatin1String("ID") && c != QLatin1String("NAME") && c != QLatin1String("BRANCH_ID")) workerOut << c;
    build(I.wWorker, QStringLiteral("WORKERS"), 104, workerOut,
          {{QStringLiteral("ID"), key}, {QStringLiteral("NAME"), R(Rule::Default, QStringLiteral("-БЕЗ ИМЕ-"))},
           {QStringLiteral("BRANCH_ID"), code}});
    build(I.wClient, QStringLiteral("CLIENTS"), 2, {},
          {{QStringLiteral("ID"), key},
           {QStringLiteral("FIRST_NAME"), R(Rule::DefaultBlank, QStringLiteral("-БЕЗ ИМЕ-"))},
           {QStringLiteral("MIDDLE_NAME"), R(Rule::Default, QStringLiteral("-БЕЗ ПРЕЗИМЕ-"))},
           {QStringLiteral("LAST_NAME"), R(Rule::DefaultBlank, QStringLiteral("-БЕЗ ФАМИЛИЯ-"))},
           {QStringLiteral("EGN"), R(Rule::DefaultBlank, QStringLiteral("1"))},
           {QStringLiteral("CITY"), R(Rule::DefaultBlank, QStringLiteral("-БЕЗ ГРАД-"))},
           {QStringLiteral("PASS_NUMBER"), R(Rule::DefaultBlank, QStringLiteral("1"))},
           {QStringLiteral("PASS_ISSUER"), R(Rule::DefaultMissingOrBlank, QStringLiteral("-БЕЗ ИЗДАТЕЛ-"))},
           {QStringLiteral("PASS_CITY"), R(Rule::DefaultBlank, QStringLiteral("-БЕЗ ГРАД-"))},
           {QStringLiteral("ADDRESS"), R(Rule::DefaultBlank, QStringLiteral("-БЕЗ АДРЕС-"))},
           {QStringLiteral("BRANCH_ID"), code}});
    build(I.wContract, QStringLiteral("CONTRACTS"), 3, {},
          {{QStringLiteral("ID"), key},
           {QStringLiteral("USER_ID"), R(Rule::Worker)},
           {QStringLiteral("CONTRACT_NO"), R(Rule::Default, QStringLiteral("-1"))},
           {QStringLiteral("IS_ANNEX"), R(Rule::Default, QStringLiteral("2"))},
           {QStringLiteral("CONTRACT_DATE"), R(Rule::Default, QStringLiteral("01.01.1980"))},
           {QStringLiteral("CONTRACT_TIME"), R(Rule::Default, QStringLiteral("01.01.1980 00:00"))},
           {QStringLiteral("STATUS"), R(Rule::Default, QStringLiteral("5"))},
           {QStringLiteral("CLIENT_ID"), R(Rule::Parent)},
           {QStringLiteral("ITEM_DESCRIPTION"), R(Rule::Default, QStringLiteral("-Няма описание-"))},
           {QStringLiteral("ITEM_STATUS"), R(Rule::Default, QString())},
           {QStringLiteral("LOAN"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("INTEREST"), R(Rule::Default, QStringLiteral("0.00"))},
           {QStringLiteral("INTEREST_TYPE"), R(Rule::Default, QStringLiteral("5"))},
           {QStringLiteral("CONTRACT_TERM"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("CURRENCY"), R(Rule::Default, QStringLiteral("1"))},
           {QStringLiteral("OWN_AFTER_DAYS"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("ITEM_BRAND"), R(Rule::Brand, {}, QStringLiteral("THE_BRAND"))},
           {QStringLiteral("BRANCH_ID"), code},
           {QStringLiteral("IS_OWNER"), R(Rule::Default, QStringLiteral("1"))},
           {QStringLiteral("OVERPAID_INTEREST"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("PASSED_TO_ID"), R(Rule::Link)},
           {QStringLiteral("PASSED_FROM_ID"), R(Rule::Link)}});
    const QHash<QString, ColumnRule> paymentRules{
        {QStringLiteral("ID"), key},
        {QStringLiteral("CONTRACT_ID"), R(Rule::Parent)},
        {QStringLiteral("PAYMENT_DATE"), R(Rule::Default, QStringLiteral("01.01.1980"))},
        {QStringLiteral("LOAN_DATE"), R(Rule::Default, QStringLiteral("01.01.1980"))},
        {QStringLiteral("LOAN_AMOUNT"), R(Rule::Default, QStringLiteral("0.00"))},
        {QStringLiteral("LOAN_INTEREST"), R(Rule::Default, QStringLiteral("0.00"))},
        {QStringLiteral("PAYMENT_INTEREST"), R(Rule::Default, QStringLiteral("0.00"))},
        {QStringLiteral("PAYMENT_LOAN"), R(Rule::Default, QStringLiteral("0.00"))},
        {QStringLiteral("PAYMENT_PREPAY"), R(Rule::Default, QStringLiteral("0"))},
        {QStringLiteral("LOAN_INTEREST_TYPE"), R(Rule::Default, QStringLiteral("0"))},
        {QStringLiteral("PO_NUMBER"), R(Rule::Default, QStringLiteral("1"))}};
    build(I.wPayment, QStringLiteral("CONTRACT_PAYMENTS"), 112, {}, paymentRules);
    build(I.wAddon, QStringLiteral("CONTRACT_ADDONS"), 122, {}, paymentRules);
    build(I.wContact, QStringLiteral("CONTACTINFO"), 5, {},
          {{QStringLiteral("ID"), key}, {QStringLiteral("CONTACT_ID"), R(Rule::Parent)},
           {QStringLiteral("CONTACTINFO_TYPE_ID"), R(Rule::Default, QStringLiteral("1"))}});
    // goods: keys of rows the file does not carry (items, invoices, categories) stay empty
    build(I.wGood, QStringLiteral("OBTAINED_GOODS"), 102,
          {QStringLiteral("ITEM_ID"), QStringLiteral("INVOICE_ID"), QStringLiteral("CATEGORY_ID")},
          {{QStringLiteral("ID"), key},
           {QStringLiteral("CONTRACT_ID"), R(Rule::Contract, QStringLiteral("-1"))},
           {QStringLiteral("CONTRACT_NO"), R(Rule::Default, QStringLiteral("-1"))},
           {QStringLiteral("DESCRIPTION"), R(Rule::Default, QStringLiteral("-НЯМА ОПИСАНИЕ-"))},
           {QStringLiteral("OWN_DATE"), R(Rule::Default, QStringLiteral("01.01.1980"))},
           {QStringLiteral("MIN_SALE_PRICE"), R(Rule::Default, QStringLiteral("0.00"))},
           {QStringLiteral("FROM_CLIENT"), R(Rule::Default, QStringLiteral("-НЯМА ИМЕ НА КЛИЕНТА-"))},
           {QStringLiteral("FROM_CLIENT_ID"), R(Rule::Client, QStringLiteral("-1"))},
           {QStringLiteral("BRAND_ID"), R(Rule::Brand, {}, QStringLiteral("THE_BRAND"))},
           {QStringLiteral("BUYER_ID"), R(Rule::Buyer)},
           {QStringLiteral("IS_SCRAPPED"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("BRANCH_ID"), code}});
    build(I.wCash, QStringLiteral("CASH"), 12, {},
          {{QStringLiteral("ID"), key}, {QStringLiteral("USER_ID"), R(Rule::Worker)},
           {QStringLiteral("THE_DAY"), R(Rule::Default, QStringLiteral("01.01.1980"))},
           {QStringLiteral("THE_TIME"), R(Rule::Default, QStringLiteral("01.01.1980 00:00"))},
           {QStringLiteral("AMOUNT"), R(Rule::Default, QStringLiteral("0.00"))},
           {QStringLiteral("OPCODE"), R(Rule::Default, QStringLiteral("3"))},
           {QStringLiteral("NOTES"), R(Rule::AsText)},
           {QStringLiteral("BRANCH_ID"), code}});
    build(I.wDayCash, QStringLiteral("START_CASH2"), 0, {},
          {{QStringLiteral("THE_DAY"), R(Rule::Default, QStringLiteral("01.01.1980"))},
           {QStringLiteral("CASH"), R(Rule::Default, QStringLiteral("0.00"))},
           {QStringLiteral("BRANCH_ID"), code}});
    build(I.wShift, QStringLiteral("WORK_SHIFTS"), 105, {},
          {{QStringLiteral("ID"), key},
           {QStringLiteral("WORKER_ENDING"), R(Rule::Worker)},
           {QStringLiteral("WORKER_BEGINING"), R(Rule::Worker)},
           {QStringLiteral("SHIFT_TIME"), R(Rule::Default, QStringLiteral("01.01.1980 00:00"))},
           {QStringLiteral("EXPECTED_CASH"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("ACTUAL_CASH"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("REMARKS"), R(Rule::AsText)},
           {QStringLiteral("BRANCH_ID"), code}});
    // consumer credits: a credit's key comes from the contracts' counter, as
    // at the branch, so a good of a defaulted credit names one or the other
    build(I.wCredit, QStringLiteral("CREDITS"), 3, {},
          {{QStringLiteral("ID"), key},
           {QStringLiteral("CREDIT_NO"), R(Rule::Default, QStringLiteral("-1"))},
           {QStringLiteral("CLIENT_ID"), R(Rule::Client, QStringLiteral("-1"))},
           {QStringLiteral("CREDIT_DATE"), R(Rule::Default, QStringLiteral("01.01.1980"))},
           {QStringLiteral("CREDIT_TIME"), R(Rule::Default, QStringLiteral("01.01.1980 00:00"))},
           {QStringLiteral("STATUS"), R(Rule::Default, QStringLiteral("1"))},
           {QStringLiteral("USER_ID"), R(Rule::Worker)},
           {QStringLiteral("REMARKS"), R(Rule::AsText)},
           {QStringLiteral("BRANCH_ID"), code}});
    build(I.wCreditItem, QStringLiteral("CREDIT_ITEMS"), 108, {},
          {{QStringLiteral("ID"), key},
           {QStringLiteral("CREDIT_ID"), R(Rule::Credit)},
           {QStringLiteral("BRAND_ID"), R(Rule::Brand, {}, QStringLiteral("THE_BRAND"))}});
    build(I.wCreditLoan, QStringLiteral("CREDIT_LOANS"), 109, {},
          {{QStringLiteral("ID"), key},
           {QStringLiteral("CREDIT_ID"), R(Rule::Credit)},
           {QStringLiteral("LOAN_DATE"), R(Rule::Default, QStringLiteral("01.01.1980"))},
           {QStringLiteral("LOAN_AMOUNT"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("LOAN_ACTIVE_AMOUNT"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("LOAN_TERM"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("LOAN_STATUS"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("INTEREST"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("INTEREST_TYPE"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("TOTAL_INTEREST"), R(Rule::Default, QStringLiteral("0"))}});
    build(I.wCreditReturn, QStringLiteral("CREDIT_RETURNS"), 110, {},
          {{QStringLiteral("ID"), key},
           {QStringLiteral("CREDIT_ID"), R(Rule::Credit)},
           {QStringLiteral("CREDIT_LOAN_ID"), R(Rule::CreditLoan)},
           {QStringLiteral("RETURN_DATE"), R(Rule::Default, QStringLiteral("01.01.1980"))},
           {QStringLiteral("RETURN_AMOUNT"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("RETURN_INTEREST"), R(Rule::Default, QStringLiteral("0"))},
           {QStringLiteral("IS_COMPLETE"), R(Rule::Default, QStringLiteral("0"))}});
    I.brandFind = std::make_unique<FbStatement>(tra);
    I.brandFind->prepare(QStringLiteral("select first 1 ID from BRANDS where NAME = ? order by ID"));
    I.brandAdd = std::make_unique<FbStatement>(tra);
    I.brandAdd->prepare(QStringLiteral("insert into BRANDS (ID, NAME) values (?, ?)"));
    I.buyerFind = std::make_unique<FbStatement>(tra);
    I.buyerFind->prepare(QStringLiteral("select first 1 ID from BUYERS where EGN = ? order by ID"));
}

} // namespace Exchange::detail
