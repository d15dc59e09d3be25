#include "documents/RepSource.h"

#include "BaseDM.h"
#include "data/ShopDetails.h"

QString TMemoryRepSource::Config(const QString& name, const QString& def)
{
    const QString v = config.value(name);
    return v.isEmpty() ? def : v;
}

std::optional<QString> TMemoryRepSource::Setting(const QString& key)
{
    auto it = settings.constFind(key);
    if (it == settings.constEnd()) return std::nullopt;
    return it.value();
}

QString TDbRepSource::Config(const QString& name, const QString& def)
{
    const QString v = m_dm->ReadConfig(name, QString());
    return v.isEmpty() ? def : v;
}

std::optional<QString> TDbRepSource::Setting(const QString& key)
{
    // the shop's description is the database's, the same at every workstation
    if (const QString name = ShopDetails::ConfigKeyFor(key); !name.isEmpty()) {
        const QString v = m_dm->ReadConfig(name, QString());
        if (!v.trimmed().isEmpty()) return v;
        return std::nullopt;
    }
    TXMLSettings* s = m_dm->Settings();
    if (!s || !s->KeyExists(key)) return std::nullopt;
    return s->ReadString(key, QString());
}

QList<TClauseRow> TDbRepSource::Clauses(int reportType)
{
    QList<TClauseRow> out;
    const auto rows = m_dm->SelectRows(
        QStringLiteral("select MAJOR_NUM, MINOR_NUM, USE_MARKING, ITEM_TITLE, ITEM_TEXT from REPORT_CLAUSES "
                       "where REP_TYPE = :T and LANG_ID = 1 order by MAJOR_NUM, MINOR_NUM"),
        {{QStringLiteral("T"), reportType}});
    for (const auto& r : rows) {
        TClauseRow c;
        c.majorNum = r.value(0).toInt();
        c.minorNum = r.value(1).isNull() ? 0 : r.value(1).toInt();
        c.useMarking = r.value(2).toInt();
        c.title = r.value(3).toString();
        c.text = r.value(4).toString();
        out << c;
    }
    return out;
}

std::optional<TSoldGood> TDbRepSource::SoldGood(int goodId)
{
    const auto r = m_dm->SelectValues(
        QStringLiteral("select BUYER, BUYER_ADDRESS, BUYER_EGN, DESCRIPTION, SOLD_PRICE, BELEZHKA_NOMER "
                       "from OBTAINED_GOODS where ID = :ID"),
        {{QStringLiteral("ID"), goodId}});
    if (r.isEmpty()) return std::nullopt;
    TSoldGood g;
    g.buyer = r.value(0).toString();
    g.buyerAddress = r.value(1).toString();
    g.buyerEgn = r.value(2).toString();
    g.description = r.value(3).toString();
    g.soldPrice = r.value(4).toDouble();
    g.belezhkaNomer = r.value(5).isNull() ? QString() : r.value(5).toString();
    return g;
}

QList<TInvoiceRow> TDbRepSource::InvoiceRows(int invoiceId)
{
    QList<TInvoiceRow> out;
    const auto rows = m_dm->SelectRows(
        QStringLiteral("select DETAIL_TEXT, DETAIL_MEAS, DETAIL_QTY, DETAIL_PRICE from INVOICE_DETAILS "
                       "where INVOICE_ID = :ID order by DETAIL_ID, ROWNUM"),
        {{QStringLiteral("ID"), invoiceId}});
    for (const auto& r : rows)
        out << TInvoiceRow{r.value(0).toString(), r.value(1).toString(), r.value(2).toDouble(), r.value(3).toDouble()};
    return out;
}

TCreditData TDbRepSource::Credit(int creditId)
{
    TCreditData c;
    const SqlArgs id{{QStringLiteral("ID"), creditId}};
    for (const auto& r : m_dm->SelectRows(
             QStringLiteral("select ITEM_DESCRIPTION from CREDIT_ITEMS where CREDIT_ID = :ID order by ID"), id))
        c.items << r.value(0).toString();
    for (const auto& r : m_dm->SelectRows(
             QStringLiteral("select LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, INTEREST_TYPE, INTEREST, "
                            "TOTAL_INTEREST from CREDIT_LOANS where CREDIT_ID = :ID and LOAN_STATUS = 0 "
                            "and LOAN_ACTIVE_AMOUNT > 0 order by ID"),
             id)) {
        TCreditLoan l;
        l.date = r.value(0).toDate();
        l.amount = r.value(1).toDouble();
        l.activeAmount = r.value(2).toDouble();
        l.term = r.value(3).toInt();
        l.interestType = r.value(4).toInt();
        l.interest = r.value(5).toDouble();
        l.totalInterest = r.value(6).toDouble();
        c.openLoans << l;
    }
    return c;
}
