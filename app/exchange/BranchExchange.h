#pragma once
// The branch export file and its import at the head office: no widgets here.
//
// The file is a ZIP archive with the one entry "data.xml" (deflate) and, in
// the archive's comment, the HMAC-SHA-256 of that entry under the branch's key,
// so the head office knows the file comes from the branch and arrived whole.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class TBaseDM;
class TXmlOut;
class QIODevice;

namespace Exchange {

// Entry size the import accepts at most, counted while the entry streams:
// far above what a branch can hold (the 100 000-contract demo shop writes
// about 200 MB, so this is some 30 million contracts). Tests lower it.
constexpr qint64 kDefaultMaxDataBytes = qint64(64) << 30;
extern qint64 MaxDataBytes;
// Room the unpacked copy leaves free on the disk of the temporary folder,
// checked while it is written, so a big file cannot fill the disk. Tests raise it.
constexpr qint64 kDefaultMinFreeTempBytes = qint64(512) << 20;
extern qint64 MinFreeTempBytes;
constexpr int kMinKeyLength = 8;
constexpr const char* kHmacTag = "KORVINA-HMAC-SHA256:";

// A refusal the operator reads as it stands.
struct TExchangeError {
    QString message;
};

// "tamrix_" + branch code + "_" + the day in the short date format + ".texp".
QString BranchFileName(const QString& branchCode, const QDate& day = QDate::currentDate());

// The branch's key: workstation setting "BRANCH_KEY", kept sealed like the
// other passwords of the settings file.
QString ReadBranchKey(TBaseDM& dm);
void WriteBranchKey(TBaseDM& dm, const QString& key);

// Hooks of the frame.
void CheckExportReady(TBaseDM& dm);   // throws TExchangeError
void CheckMailReady(TBaseDM& dm);     // throws TExchangeError
QString MailRecipient(TBaseDM& dm);
QString MailSubject();
QString MailBody();
QString MailSenderName();

// Writes "info" (after its "date") and every group of the branch's data.
bool WriteExportContent(TBaseDM& dm, TXmlOut& w);
// data.xml: the root, "info" with the export moment, then WriteExportContent.
void WriteExportXml(TBaseDM& dm, QIODevice* out);
// The whole file: data.xml streamed into the ZIP (deflated and signed on a
// second thread while the rows are fetched), written next to path and
// renamed over it. Throws TExchangeError (nothing is left at path then).
void WriteExportFile(TBaseDM& dm, const QString& path);

// Lowest-level pieces, public for the tests: the ZIP of a data.xml already
// written, and its HMAC.
QByteArray HmacOfFile(const QString& path, const QByteArray& key);   // 32 bytes
void WriteZip(const QString& dataXmlPath, const QString& zipPath, const QByteArray& hmac);

// The figures of one branch at the head office.
struct TBranchFigures {
    int contracts = 0;          // every contract of the branch
    int activeContracts = 0;    // status 2
    double activePrincipal = 0; // ACTIVE_AMOUNT of the active ones
    QDate lastDay;              // last day of its start cash
    double endOfLastDay = 0;    // cash at the end of that day
};
TBranchFigures BranchFigures(TBaseDM& dm, int code);
class TBranchImport;
// The figures after an import: the branch's own end-of-day cash from its file.
TBranchFigures ImportedBranchFigures(TBaseDM& dm, const TBranchImport& imp);
// Cash at the end of a day of an imported branch (its START_CASH2 and its rows).
double BranchEndOfDayCash(TBaseDM& dm, const QDate& day, int code);

// Head office: the key of a branch, sealed in its BRANCHES row.
void EnsureBranchColumns(TBaseDM& dm);
void SetBranchKey(TBaseDM& dm, int branchId, const QString& key);
bool BranchHasKey(TBaseDM& dm, int branchId);

// Place for the currency check of the import: a branch that keeps another
// currency than the head office is refused here. Passes for now.
bool CheckImportCurrency(const QHash<QString, QString>& info, QString* message);

// One import of a branch file, in its steps:
//   Open        - reads the archive, checks its form, reads "info";
//   CheckImportSource - the branch, its key, the HMAC, the date and the
//                 seal chain of the branch's money journal (nothing written
//                 yet); the caller then asks the operator;
//   Run         - one unit of work: the cleanup of the branch's earlier
//                 import and every row of the file, committed together.
// Each returns false with Message() set when it refuses.
class TBranchImport {
public:
    explicit TBranchImport(TBaseDM& dm);
    ~TBranchImport();

    bool Open(const QString& path);
    bool CheckImportSource();
    bool Run();

    const QString& Message() const { return m_message; }
    int Code() const { return m_code; }
    QString BranchName() const { return m_branchName; }
    QDateTime ExportTime() const { return m_exportTime; }
    QString ExportTimeText() const { return m_info.value(QStringLiteral("date")); }
    QString Info(const QString& name) const { return m_info.value(name); }
    qint64 RowsWritten() const { return m_rows; }
    // The seals of the branch's money journal the check found whole; -1 when
    // the file carries no journal (an older branch program).
    qint64 JournalSeals() const;
    // The operator's question before the import.
    QString ConfirmText() const;

    // Called after every row written (tests make it throw in the middle).
    std::function<void(qint64 rows)> OnRow;

private:
    struct Impl;
    bool refuse(const QString& message);
    bool ImportContent();

    TBaseDM& m_dm;
    std::unique_ptr<Impl> d;
    QString m_message;
    QHash<QString, QString> m_info;
    int m_code = 0;
    int m_branchId = 0;
    QString m_branchName;
    QDateTime m_exportTime;
    QDateTime m_lastExport;   // the export moment of the branch's last import
    bool m_hadImport = false;
    QByteArray m_fileHmac;
    qint64 m_rows = 0;
};

// Whole import without questions (command line): true on success, the
// refusal or the error in *message; *figures are the branch's afterwards.
bool ImportBranchFile(TBaseDM& dm, const QString& path, QString* message, TBranchFigures* figures = nullptr);

// Text forms of the file.
QString FigureText(double v);                 // shortest text that reads back the same double
QString FiguresText(const TBranchFigures& f); // for the operator

} // namespace Exchange
