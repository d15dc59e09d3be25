#include "maintenance/MaintenanceForm.h"
#include "data/DM.h"
#include "maintenance/Maintenance.h"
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
        for (auto it = m_words.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), m_keyword);
        }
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

// The open table's cells, editable when the table has a primary key: each
// change is written by the key at once.
class TTableModel : public TDataSetModel {
public:
    TTableModel(TDataSet* ds, const QStringList& keys, QObject* parent) : TDataSetModel(ds, parent), m_keys(keys) {}

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = TDataSetModel::flags(index);
        if (!m_keys.isEmpty() && index.isValid() && dataSet()->value(index.row(), index.column()).typeId() != QMetaType::QByteArray)
            f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::EditRole) return dataSet()->value(index.row(), index.column());
        return TDataSetModel::data(index, role);
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid()) return false;
        TDataSet* ds = dataSet();
        ds->setCurrentIndex(index.row());
        try {
            ds->edit();
            ds->setField(ds->fieldNames().at(index.column()), value.toString().isEmpty() && value.typeId() == QMetaType::QString
                                                                   && ds->value(index.row(), index.column()).isNull()
                                                               ? QVariant()
                                                               : value);
            ds->post();
        } catch (const FbError& e) {
            ds->cancel();
            ShowErrorMessage(e);
            return false;
        }
        emit dataChanged(index, index);
        return true;
    }

private:
    QStringList m_keys;
};

QString quoted(const QString& name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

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
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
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
    CloseTable();
}

bool TfrmMainternance::Execute()
{
    const QString sql = Editor->toPlainText().trimmed();
    if (sql.isEmpty()) return false;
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
    if (m_table) m_table->reopen();
    updateStatus();
    return true;
}

bool TfrmMainternance::OpenTable()
{
    const QString name = cbTables->currentText();
    if (m_table || name.isEmpty()) return false;
    // the name comes from the database's own list of tables, quoted as an identifier
    auto* ds = m_dm->NewDataSet(QStringLiteral("select * from %1").arg(quoted(name)), this);
    QStringList keys;
    try {
        ds->open();
        for (const auto& r : m_dm->SelectRows(
                 QStringLiteral("select trim(S.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS C "
                                "join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                "where C.RDB$RELATION_NAME = :T and C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                "order by S.RDB$FIELD_POSITION"),
                 {{QStringLiteral("T"), name}}))
            keys << r.value(0).toString();
    } catch (const FbError& e) {
        delete ds;
        ShowErrorMessage(e);
        return false;
    }
    // the statement's parameters are the fields' names: only plain names can be written
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    bool writable = !keys.isEmpty();
    for (const QString& f : ds->fieldNames()) writable = writable && plain.match(f).hasMatch();
    if (writable) {
        QStringList set, where;
        for (const QString& f : ds->fieldNames())
            if (!keys.contains(f)) set << QStringLiteral("%1 = :%2").arg(quoted(f), f);
        for (const QString& k : keys) where << QStringLiteral("%1 = :OLD_%2").arg(quoted(k), k);
        for (const QString& k : keys) set << QStringLiteral("%1 = :%2").arg(quoted(k), k);
        ds->setModifySQL(QStringLiteral("update %1 set %2 where %3").arg(quoted(name), set.join(QStringLiteral(", ")),
                                                                         where.join(QStringLiteral(" and "))));
    } else {
        keys.clear();
    }
    m_table = ds;
    m_model = new TTableModel(ds, keys, this);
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
    Grid->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
    m_table->close();
    delete m_table;
    m_table = nullptr;
    updateActions();
    updateStatus();
}

QString TfrmMainternance::StatusText() const
{
    return lblStatus->text();
}

void TfrmMainternance::updateActions()
{
    actnExecute->setEnabled(!Editor->toPlainText().isEmpty());
    actnOpenTable->setEnabled(!m_table && cbTables->currentIndex() >= 0);
    actnCloseTable->setEnabled(m_table != nullptr);
    cbTables->setEnabled(!m_table);
}

void TfrmMainternance::updateStatus()
{
    if (!m_table) lblStatus->clear();
    else if (m_table->isEmpty()) lblStatus->setText(QStringLiteral(" No records found!"));
    else lblStatus->setText(QStringLiteral(" Record: %1 / %2").arg(m_table->currentIndex() + 1).arg(m_table->recordCount()));
}
