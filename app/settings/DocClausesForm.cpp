#include "settings/DocClausesForm.h"

#include "data/DM.h"
#include "db/DataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace {
constexpr int kClausesCounter = 200;
// Shared by the select, insert and refresh statements. The insert's parameter list is written by
// hand in this same order and the update names its columns itself, so a new column has to be added
// in all three places.
const char* const kColumns = "ID, REP_TYPE, LANG_ID, MAJOR_NUM, MINOR_NUM, ITEM_TITLE, ITEM_TEXT, USE_MARKING";
}

TfrmDocClauses::TfrmDocClauses(Tdm* dm, QWidget* parent) : TIBGridForm(parent)
{
    setObjectName(QStringLiteral("frmDocClauses"));
    setWindowTitle(QStringLiteral("Клаузи за документи"));
    BaseCaption = QStringLiteral("Клаузи за документи");
    DM = dm;
    SettingsPrefix = QStringLiteral("CLAUSES");
    CanFind = false;
    CanFilter = false;
    ShowListsButton = false;
    ShowPrintButton = false;
    ShowCommentsButton = false;
    InPlaceEditing = false;

    const QString cols = QString::fromLatin1(kColumns);
    qClauses = dm->NewDataSet(QStringLiteral("select ") + cols + QStringLiteral(" from REPORT_CLAUSES where (1=1) order by MAJOR_NUM, MINOR_NUM"), this);
    qClauses->setObjectName(QStringLiteral("qClauses"));
    qClauses->setInsertSQL(QStringLiteral("insert into REPORT_CLAUSES (") + cols
                           + QStringLiteral(") values (:ID, :REP_TYPE, :LANG_ID, :MAJOR_NUM, :MINOR_NUM, :ITEM_TITLE, :ITEM_TEXT, :USE_MARKING)"));
    // The row is found by OLD_ID and ID is not among the columns set, so an edit cannot change a
    // clause's key.
    qClauses->setModifySQL(QStringLiteral("update REPORT_CLAUSES set REP_TYPE = :REP_TYPE, LANG_ID = :LANG_ID, MAJOR_NUM = :MAJOR_NUM, "
                                          "MINOR_NUM = :MINOR_NUM, ITEM_TITLE = :ITEM_TITLE, ITEM_TEXT = :ITEM_TEXT, "
                                          "USE_MARKING = :USE_MARKING where ID = :OLD_ID"));
    qClauses->setDeleteSQL(QStringLiteral("delete from REPORT_CLAUSES where ID = :OLD_ID"));
    qClauses->setRefreshSQL(QStringLiteral("select ") + cols + QStringLiteral(" from REPORT_CLAUSES where ID = :ID"));
    // a new clause belongs to the document on screen
    qClauses->onNewRecord = [this](TDataSet& d) {
        d.setField(QStringLiteral("REP_TYPE"), RepType());
        // The same language the filter in PrepareQuery asks for; with another value a new clause
        // would be stored but not listed.
        d.setField(QStringLiteral("LANG_ID"), 1);
        d.setField(QStringLiteral("USE_MARKING"), 0);
    };
    qClauses->beforePost = [dm](TDataSet& d) {
        // The number is drawn only when the record is posted and has no ID yet, so a cancelled
        // insert takes nothing from the counter and an edited clause keeps its key.
        if (d.field(QStringLiteral("ID")).isNull()) d.setField(QStringLiteral("ID"), dm->NextCounterValue(kClausesCounter));
        if (d.field(QStringLiteral("USE_MARKING")).isNull()) d.setField(QStringLiteral("USE_MARKING"), 0);
    };
    SetQuery(qClauses);
    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("MAJOR_NUM"), QStringLiteral("#"), F::Integer, 34);
    AddColumn(QStringLiteral("MINOR_NUM"), QStringLiteral(".#"), F::Integer, 34);
    AddColumn(QStringLiteral("ITEM_TITLE"), QStringLiteral("Заглавие"), F::Text, 220);
    AddColumn(QStringLiteral("ITEM_TEXT"), QStringLiteral("Текст"), F::Text, 420);
    AddColumn(QStringLiteral("USE_MARKING"), QStringLiteral("Маркиране"), F::Integer, 70);
    for (const char* hidden : {"ID", "REP_TYPE", "LANG_ID"})
        AddColumn(QString::fromLatin1(hidden), QString::fromLatin1(hidden), F::Integer, 40, false);

    cbDocument = new QComboBox(FilterPanel);
    cbDocument->setObjectName(QStringLiteral("cbDocument"));
    cbDocument->setToolTip(QStringLiteral("Изберете документ към който се записват редактираните параметри"));
    const char* docs[] = {"Заложен билет - А4", "Заложен билет - А5", "Декларация", "Декларация - А4", "Декларация - А5"};
    // The position in the list decides the stored REP_TYPE: the first entry carries 1, the last 5.
    // A name put in the middle would move the existing clauses to other documents, so new names
    // belong at the end, together with the upper limit in RepType.
    for (int i = 0; i < 5; ++i) cbDocument->addItem(QString::fromUtf8(docs[i]), i + 1);
    auto* lay = new QHBoxLayout(FilterPanel);
    lay->setContentsMargins(6, 2, 6, 2);
    lay->addWidget(new QLabel(QStringLiteral("Документ:"), FilterPanel));
    lay->addWidget(cbDocument);
    lay->addStretch();
    FilterPanel->show();
    // Connected after the box is filled, because adding the first item already changes the current
    // index and would start a refresh in the middle of construction.
    connect(cbDocument, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { Refresh(); }); });
    resize(900, 520);
}

int TfrmDocClauses::RepType() const
{
    const int t = cbDocument->currentData().toInt();
    // With nothing selected the data is an invalid variant, toInt gives 0 and the result is 1, so
    // the filter and a new record still get a number in range.
    return t >= 1 && t <= 5 ? t : 1;
}

void TfrmDocClauses::FirstShow()
{
    TIBGridForm::FirstShow();
    // Going back to the first document must not run Refresh through the box's signal while the
    // window is being shown for the first time.
    const QSignalBlocker b(cbDocument);
    cbDocument->setCurrentIndex(0);
}

void TfrmDocClauses::PrepareQuery()
{
    TIBGridForm::PrepareQuery();
    TFilterBuilder f;
    // The document is read from the box each time the query is prepared, and both values go in as
    // parameters rather than as text in the statement.
    f.Add(QStringLiteral("REP_TYPE = :REP_TYPE and LANG_ID = :LANG_ID"),
          {{QStringLiteral("REP_TYPE"), RepType()}, {QStringLiteral("LANG_ID"), 1}});
    ApplyFilter(f);
}

void TfrmDocClauses::openEditor(const QString& caption)
{
    // For an edit this is the clause's key; for an insert it is still null, since the key comes
    // only with the post.
    const QVariant before = qClauses->field(QStringLiteral("ID"));
    {
        // The inner block destroys the dialog, and with it the bound widgets, before the dataset
        // is cancelled and reloaded.
        TfrmEditDocClause dlg(qClauses, this);
        dlg.setWindowTitle(caption);
        dlg.exec();
    }
    // A dialog closed without storing leaves the record open; it is dropped here so that the
    // reload starts from a dataset with no pending change.
    if (qClauses->state() == TDataSet::State::Insert || qClauses->state() == TDataSet::State::Edit) qClauses->cancel();
    const QVariant id = qClauses->field(QStringLiteral("ID"));
    RefreshData();
    // After a stored insert the current ID is the one beforePost assigned, so the new clause is
    // selected; the earlier key serves when there is no current one.
    LocateRecord(qClauses, QStringLiteral("ID"), {id.isNull() ? before : id});
    UpdateActions();
}

void TfrmDocClauses::InsertRecord()
{
    qClauses->append();
    openEditor(QStringLiteral("Клауза [добавяне]"));
}

void TfrmDocClauses::EditRecord()
{
    if (qClauses->isEmpty()) return;
    qClauses->edit();
    // A stored null is made 0 before the check box is bound to the field; if the dialog is
    // dismissed, the cancel in openEditor discards this too.
    if (qClauses->field(QStringLiteral("USE_MARKING")).isNull()) qClauses->setField(QStringLiteral("USE_MARKING"), 0);
    openEditor(QStringLiteral("Клауза [редакция]"));
}

void TfrmDocClauses::Execute(Tdm* dm, QWidget* parent)
{
    TfrmDocClauses w(dm, parent);
    w.exec();
}

// ------------------------------------------------------------------ the clause dialog

TfrmEditDocClause::TfrmEditDocClause(TDataSet* ds, QWidget* parent) : TfrmBaseDBEditForm(parent)
{
    setObjectName(QStringLiteral("frmEditDocClause"));
    setWindowTitle(QStringLiteral("Редакция на клауза"));
    auto* form = new QFormLayout(Content());
    auto* numbers = new QHBoxLayout;
    auto number = [this](const char* name) {
        auto* sb = new QSpinBox(Content());
        sb->setObjectName(QString::fromLatin1(name));
        sb->setRange(0, 9999);
        sb->setFixedWidth(70);
        return sb;
    };
    sbMajor = number("sbMajor");
    sbMinor = number("sbMinor");
    numbers->addWidget(sbMajor);
    numbers->addWidget(new QLabel(QStringLiteral("."), Content()));
    numbers->addWidget(sbMinor);
    numbers->addStretch();
    form->addRow(QStringLiteral("Точка:"), numbers);
    eTitle = new QLineEdit(Content());
    eTitle->setObjectName(QStringLiteral("eTitle"));
    eTitle->setMaxLength(400);
    form->addRow(QStringLiteral("Заглавие:"), eTitle);
    mText = new QPlainTextEdit(Content());
    mText->setObjectName(QStringLiteral("mText"));
    mText->setMinimumSize(520, 160);
    form->addRow(QStringLiteral("Текст:"), mText);
    chkMarking = new QCheckBox(QStringLiteral("Номерацията се показва  (маркиране)"), Content());
    chkMarking->setObjectName(QStringLiteral("chkMarking"));
    form->addRow(QString(), chkMarking);

    // The record is already in insert or edit state when it arrives here. The third argument of
    // each binding is the field's label, worded like the grid's column heading.
    SetDataSet(ds);
    BindField(sbMajor, QStringLiteral("MAJOR_NUM"), QStringLiteral("#"));
    BindField(sbMinor, QStringLiteral("MINOR_NUM"), QStringLiteral(".#"));
    BindField(eTitle, QStringLiteral("ITEM_TITLE"), QStringLiteral("Заглавие"));
    BindField(mText, QStringLiteral("ITEM_TEXT"), QStringLiteral("Текст"));
    BindField(chkMarking, QStringLiteral("USE_MARKING"), QStringLiteral("Маркиране"));
}
