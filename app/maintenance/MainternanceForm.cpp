#include "MainternanceForm.h"
#include "DM.h"
#include "Maintenance.h"
#include "db/DataSet.h"
#include "db/DataSetModel.h"
#include "db/FbError.h"
#include "ui/MessageForm.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Key words, strings and comments in colours of their own.
class TSqlHighlighter : public QSyntaxHighlighter {
public:
    explicit TSqlHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc)
    {
        m_keyword.setForeground(QColor(0x1f, 0x3f, 0x9f));
        m_keyword.setFontWeight(QFont::Bold);
        m_string.setForeground(QColor(0x9f, 0x2f, 0x1f));
        m_comment.setForeground(QColor(0x4f, 0x7f, 0x4f));
        m_comment.setFontItalic(true);
        // The word boundaries keep BY from matching inside BYTES.
        m_words.setPattern(QStringLiteral(
            "\\b(SELECT|FROM|WHERE|AND|OR|NOT|NULL|IS|IN|EXISTS|INSERT|INTO|VALUES|UPDATE|SET|DELETE|ORDER|BY|GROUP|HAVING|"
            "JOIN|LEFT|RIGHT|INNER|OUTER|ON|AS|DISTINCT|FIRST|SKIP|ROWS|UNION|ALL|CREATE|ALTER|DROP|TABLE|INDEX|VIEW|"
            "PROCEDURE|TRIGGER|EXECUTE|BLOCK|BEGIN|END|GRANT|REVOKE|COMMIT|ROLLBACK|CASE|WHEN|THEN|ELSE|WITH|LIKE|"
            "BETWEEN|CONTAINING|STARTING|ACTIVE|INACTIVE|RETURNING)\\b"));
        m_words.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    }

protected:
    void highlightBlock(const QString& text) override
    {
        // A later format replaces an earlier one, so the order matters: a key word inside a string
        // takes the string's colour, and one after "--" the comment's. Each line is coloured
        // alone, with nothing carried over from the line before.
        for (auto it = m_words.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), m_keyword);
        }
        // The closing apostrophe is optional, so a string still being typed is coloured to the end
        // of the line. A doubled apostrophe, as in 'it''s', matches as two strings side by side
        // and is coloured throughout.
        static const QRegularExpression str(QStringLiteral("'[^']*'?"));
        for (auto it = str.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), m_string);
        }
        const qsizetype c = text.indexOf(QStringLiteral("--"));
        if (c >= 0) setFormat(int(c), int(text.size() - c), m_comment);
    }

private:
    QTextCharFormat m_keyword, m_string, m_comment;
    QRegularExpression m_words;
};

} // namespace

TfrmMainternance::TfrmMainternance(Tdm* dm, QWidget* parent) : TfrmBaseForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmMainternance"));
    setWindowTitle(QStringLiteral("SQL Pad"));
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    actnExecute = bar->addAction(QStringLiteral("Execute"), this, [this] { Execute(); });
    actnExecute->setObjectName(QStringLiteral("actnExecute"));
    actnExecute->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    bar->addSeparator();
    cbTables = new QComboBox(bar);
    cbTables->setObjectName(QStringLiteral("cbTables"));
    cbTables->setMinimumWidth(220);
    bar->addWidget(cbTables);
    actnOpenTable = bar->addAction(QStringLiteral("Open Table"), this, [this] { OpenTable(); });
    actnCloseTable = bar->addAction(QStringLiteral("Close Table"), this, [this] { CloseTable(); });
    actnPackTable = bar->addAction(QStringLiteral("Pack Table"), this, [] {});
    lay->addWidget(bar);

    auto* split = new QSplitter(Qt::Vertical, this);
    Editor = new QPlainTextEdit(split);
    Editor->setObjectName(QStringLiteral("Editor"));
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    Editor->setFont(mono);
    new TSqlHighlighter(Editor->document());
    Grid = new QTableView(split);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    split->addWidget(Editor);
    split->addWidget(Grid);
    split->setSizes({200, 300});
    lay->addWidget(split, 1);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lay->addWidget(lblStatus);

    for (const auto& r : m_dm->SelectRows(QStringLiteral(
             "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1")))
        cbTables->addItem(r.value(0).toString());
    cbTables->setCurrentIndex(-1);
    connect(Editor, &QPlainTextEdit::textChanged, this, [this] { updateActions(); });
    connect(cbTables, &QComboBox::currentIndexChanged, this, [this] { updateActions(); });
    updateActions();
    updateStatus();
    resize(1100, 640);
}

TfrmMainternance::~TfrmMainternance()
{
    // This runs while the grid, the label and the actions still exist; the base class deletes the
    // child widgets only later, and CloseTable needs them.
    CloseTable();
}

bool TfrmMainternance::Execute()
{
    const QString sql = Editor->toPlainText().trimmed();
    if (sql.isEmpty()) return false;
    // Statements that only read run without a question. For the others anything but Yes leaves the
    // text in the editor unexecuted.
    if (Maintenance::IsWritingStatement(sql)
        && ShowMessageBox(QStringLiteral("Изразът ще промени базата данни.\r\nЖелаете ли да бъде изпълнен?"), mtWarning,
                          mbYes | mbCancel) != mrYes)
        return false;
    try {
        m_dm->ExecSQL(sql);
    } catch (const FbError& e) {
        ShowErrorMessage(e);
        return false;
    }
    // The statement may have changed the open table, so its rows are read again before the status
    // line is set.
    if (m_table) m_table->reopen();
    updateStatus();
    return true;
}

bool TfrmMainternance::OpenTable()
{
    const QString name = cbTables->currentText();
    if (m_table || name.isEmpty()) return false;
    // the name comes from the database's own list of tables, quoted as an identifier
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    auto* ds = m_dm->NewDataSet(QStringLiteral("select * from \"%1\"").arg(quoted), this);
    try {
        ds->open();
    } catch (const FbError& e) {
        delete ds;
        ShowErrorMessage(e);
        return false;
    }
    m_table = ds;
    m_model = new TDataSetModel(ds, this);
    QList<TDataSetModel::Column> cols;
    for (const QString& f : ds->fieldNames()) cols.append({f, f});
    m_model->setColumns(cols);
    Grid->setModel(m_model);
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        if (m_table && i.isValid()) m_table->setCurrentIndex(i.row());
        updateStatus();
    });
    updateActions();
    updateStatus();
    return true;
}

void TfrmMainternance::CloseTable()
{
    if (!m_table) return;
    // The order follows the dependencies: the view lets go of the model, then the model is
    // deleted, and last the data set it reads from.
    Grid->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
    m_table->close();
    delete m_table;
    m_table = nullptr;
    // Both updates look at m_table, so they come after it is cleared.
    updateActions();
    updateStatus();
}

QString TfrmMainternance::StatusText() const
{
    return lblStatus->text();
}

void TfrmMainternance::updateActions()
{
    // Text of blanks alone leaves the action enabled; Execute trims it and returns false.
    actnExecute->setEnabled(!Editor->toPlainText().isEmpty());
    actnOpenTable->setEnabled(!m_table && cbTables->currentIndex() >= 0);
    actnCloseTable->setEnabled(m_table != nullptr);
    // The list is locked while a table is open, so the name it shows remains that of the table in
    // the grid.
    cbTables->setEnabled(!m_table);
}

void TfrmMainternance::updateStatus()
{
    // The index counts from 0 and the display from 1: the first of 25 rows reads "Record: 1 / 25".
    if (!m_table) lblStatus->clear();
    else if (m_table->isEmpty()) lblStatus->setText(QStringLiteral(" No records found!"));
    else lblStatus->setText(QStringLiteral(" Record: %1 / %2").arg(m_table->currentIndex() + 1).arg(m_table->recordCount()));
}
