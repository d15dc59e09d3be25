#pragma once
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class TBaseDM;

// Where the document service reads what is not on the call-parameter board:
// the shop's configuration (APP_CONFIG), the workstation settings file, the
// clauses of the pawn ticket and the rows of the sale note, invoice and
// credit contract. The database is one source; a file of values (printing
// from the command line, tests) is another.

struct TClauseRow {
    int majorNum = 0;
    int minorNum = 0;        // 0: no minor number
    int useMarking = 0;
    QString title;
    QString text;
};

struct TSoldGood {
    QString buyer, buyerAddress, buyerEgn, description, belezhkaNomer;
    double soldPrice = 0;
};

struct TInvoiceRow {
    QString text, meas;
    double qty = 0, price = 0;
};

struct TCreditLoan {
    QDate date;
    double amount = 0, activeAmount = 0;
    int term = 0;
    int interestType = 0;
    double interest = 0;        // the rate of the loan
    double totalInterest = 0;   // the interest in money
};

struct TCreditData {
    QStringList items;           // ITEM_DESCRIPTION of the credit's items
    QList<TCreditLoan> openLoans;
};

class TRepSource {
public:
    virtual ~TRepSource() = default;
    // APP_CONFIG value; `def` when the key is missing or has no value.
    virtual QString Config(const QString& name, const QString& def) = 0;
    // Settings-file value ("clientinfo\company"); nullopt when absent.
    virtual std::optional<QString> Setting(const QString& key) = 0;
    // Clauses of a report type, language 1, ordered by MAJOR_NUM, MINOR_NUM.
    virtual QList<TClauseRow> Clauses(int reportType) = 0;
    virtual std::optional<TSoldGood> SoldGood(int goodId) = 0;
    // Rows ordered by DETAIL_ID, ROWNUM.
    virtual QList<TInvoiceRow> InvoiceRows(int invoiceId) = 0;
    // Items and open loans (status 0, positive active amount), ordered by ID.
    virtual TCreditData Credit(int creditId) = 0;
};

// Everything held in memory: filled by a values file or by a test.
class TMemoryRepSource : public TRepSource {
public:
    QMap<QString, QString> config;
    QMap<QString, QString> settings;
    QMap<int, QList<TClauseRow>> clauses;
    std::optional<TSoldGood> good;         // the one sold good, whatever id is asked
    QList<TInvoiceRow> invoiceRows;        // the one invoice
    TCreditData credit;                    // the one credit

    QString Config(const QString& name, const QString& def) override;
    std::optional<QString> Setting(const QString& key) override;
    QList<TClauseRow> Clauses(int reportType) override { return clauses.value(reportType); }
    std::optional<TSoldGood> SoldGood(int) override { return good; }
    QList<TInvoiceRow> InvoiceRows(int) override { return invoiceRows; }
    TCreditData Credit(int) override { return credit; }
};

// The connected database and the workstation settings of the data module.
class TDbRepSource : public TRepSource {
public:
    explicit TDbRepSource(TBaseDM* dm) : m_dm(dm) {}
    QString Config(const QString& name, const QString& def) override;
    std::optional<QString> Setting(const QString& key) override;
    QList<TClauseRow> Clauses(int reportType) override;
    std::optional<TSoldGood> SoldGood(int goodId) override;
    QList<TInvoiceRow> InvoiceRows(int invoiceId) override;
    TCreditData Credit(int creditId) override;

private:
    TBaseDM* m_dm;
};
