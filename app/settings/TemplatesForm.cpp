#include "settings/TemplatesForm.h"

#include "data/DM.h"
#include "db/DataSet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Counter from which beforePost draws the ID of a new template.
constexpr int kTemplatesCounter = 103;
const char* const kColumns = "ID, NAME, ITEM_CATEGORY, ITEM_DESCRIPTION, OWN_DAYS, BRAND_ID";
// Indexed directly by ITEM_CATEGORY, so the order is fixed by the stored numbers. A new entry also
// needs the upper bound in TemplateCategoryText and the loops up to 4 to change.
const char* const kCategories[] = {"-няма-", "Ценности", "GSM", "Техника", "Други"};
}

QString TemplateCategoryText(int category)
{
    // A number outside 0 to 4 gives an empty text instead of reading past the array.
    return category >= 0 && category <= 4 ? QString::fromUtf8(kCategories[category]) : QString();
}

TfrmTemplates::TfrmTemplates(Tdm* dm, QWidget* parent) : TIBGridForm(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmTemplates"));
    setWindowTitle(QStringLiteral("Шаблони на залози"));
    BaseCaption = QStringLiteral("Шаблони на залози");
    DM = dm;
    SettingsPrefix = QStringLiteral("TEMPLATES");
    ShowPrintButton = true;
    CanFind = false;
    CanFilter = false;
    ShowListsButton = false;
    ShowCommentsButton = false;
    InPlaceEditing = false;

    const QString cols = QString::fromLatin1(kColumns);
    qTemplates = dm->NewDataSet(QStringLiteral("select ") + cols
                                    + QStringLiteral(" from GOODS_TEMPLATES where (1=1) order by ITEM_CATEGORY, NAME"),
                                this);
    qTemplates->setObjectName(QStringLiteral("qTemplates"));
    qTemplates->setInsertSQL(QStringLiteral("insert into GOODS_TEMPLATES (") + cols
                             + QStringLiteral(") values (:ID, :NAME, :ITEM_CATEGORY, :ITEM_DESCRIPTION, :OWN_DAYS, :BRAND_ID)"));
    // The key itself is not among the updated columns; the row is found by the ID it had when it
    // was read.
    qTemplates->setModifySQL(QStringLiteral("update GOODS_TEMPLATES set NAME = :NAME, ITEM_CATEGORY = :ITEM_CATEGORY, "
                                            "ITEM_DESCRIPTION = :ITEM_DESCRIPTION, OWN_DAYS = :OWN_DAYS, BRAND_ID = :BRAND_ID "
                                            "where ID = :OLD_ID"));
    qTemplates->setDeleteSQL(QStringLiteral("delete from GOODS_TEMPLATES where ID = :OLD_ID"));
    qTemplates->setRefreshSQL(QStringLiteral("select ") + cols + QStringLiteral(" from GOODS_TEMPLATES where ID = :ID"));
    // The category text is derived from the number for display and is absent from the insert and
    // update statements. A null category stays null, while 0 gives the text of the first array
    // entry.
    qTemplates->setCalcFields({QStringLiteral("CATEGORY_DISPLAY")}, [](const TDataSet& d, const QVariantList& row, QVariantList& calc) {
        const QVariant c = row.value(d.fieldIndex(QStringLiteral("ITEM_CATEGORY")));
        calc[0] = c.isNull() ? QVariant() : QVariant(TemplateCategoryText(c.toInt()));
    });
    // An ID is drawn only when the record has none, so posting an edited template keeps its key,
    // and a cancelled new one uses up no number here.
    qTemplates->beforePost = [dm](TDataSet& d) {
        if (d.field(QStringLiteral("ID")).isNull()) d.setField(QStringLiteral("ID"), dm->NextCounterValue(kTemplatesCounter));
    };
    SetQuery(qTemplates);
    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("CATEGORY_DISPLAY"), QStringLiteral("Категория"), F::Text, 110);
    AddColumn(QStringLiteral("NAME"), QStringLiteral("Име"), F::Text, 300);

    auto* bottom = new QWidget(this);
    auto* h = new QHBoxLayout(bottom);
    h->setContentsMargins(4, 0, 4, 2);
    tabCategories = new QTabBar(bottom);
    tabCategories->setObjectName(QStringLiteral("tabCategories"));
    tabCategories->setShape(QTabBar::RoundedSouth);
    tabCategories->setExpanding(false);
    tabCategories->addTab(QStringLiteral("Всички"));
    // Tabs are added in category order after the tab for all, so tab 2 is category 2. PrepareQuery
    // and InsertRecord depend on this match.
    for (int c = 1; c <= 4; ++c) tabCategories->addTab(TemplateCategoryText(c));
    lblStatus = new QLabel(bottom);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    h->addWidget(tabCategories);
    h->addStretch();
    h->addWidget(lblStatus);
    // The cast holds only while the base form's layout is a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addWidget(bottom);
    // Connected after the tabs exist, since adding the first tab already emits currentChanged.
    connect(tabCategories, &QTabBar::currentChanged, this, [this] { Guarded([this] { Refresh(); }); });
    resize(560, 520);
}

void TfrmTemplates::PrepareQuery()
{
    TIBGridForm::PrepareQuery();
    // The tab bar is created late in the constructor, so a missing one counts as the tab for all.
    const int tab = tabCategories ? tabCategories->currentIndex() : 0;
    if (tab <= 0) {
        RemoveFilter();
        return;
    }
    SetFilter(QStringLiteral("(ITEM_CATEGORY = :ITEM_CAT)"), tabCategories->tabText(tab));
    SetParam(QStringLiteral("ITEM_CAT"), tab);
}

void TfrmTemplates::UpdateActions()
{
    TIBGridForm::UpdateActions();
    // The base class may ask for an update before the label exists.
    if (!lblStatus) return;
    // A closed dataset counts as empty. The current index starts at 0, so the first of 12 records
    // is shown as 1 of 12.
    const int n = qTemplates->isOpen() ? qTemplates->recordCount() : 0;
    lblStatus->setText(n == 0 ? QStringLiteral(" Няма намерени записи.")
                              : QStringLiteral(" Запис № %1 от общо %2").arg(qTemplates->currentIndex() + 1).arg(n));
}

void TfrmTemplates::openEditor(const QString& caption)
{
    const QVariant before = qTemplates->field(QStringLiteral("ID"));
    {
        TfrmEditTemplate dlg(m_tdm, qTemplates, this);
        dlg.setWindowTitle(caption);
        dlg.exec();
    }
    // A record still in insert or edit state here was not posted, and it must be cancelled before
    // the list is reloaded.
    if (qTemplates->state() == TDataSet::State::Insert || qTemplates->state() == TDataSet::State::Edit) qTemplates->cancel();
    // Taken before the reload, which can move the current position. A null ID, as on an empty
    // list, falls back to the one read before the dialog.
    const QVariant id = qTemplates->field(QStringLiteral("ID"));
    RefreshData();
    LocateRecord(qTemplates, QStringLiteral("ID"), {id.isNull() ? before : id});
    UpdateActions();
}

void TfrmTemplates::InsertRecord()
{
    qTemplates->append();
    // a new template starts in the category on screen
    const int tab = tabCategories->currentIndex();
    if (tab > 0) qTemplates->setField(QStringLiteral("ITEM_CATEGORY"), tab);
    openEditor(QStringLiteral("Шаблони за залог [нов]"));
}

void TfrmTemplates::EditRecord()
{
    if (qTemplates->isEmpty()) return;
    qTemplates->edit();
    openEditor(QStringLiteral("Шаблони за залог [редакция]"));
}

// ------------------------------------------------------------------ the template dialog

TfrmEditTemplate::TfrmEditTemplate(Tdm* dm, TDataSet* ds, QWidget* parent) : TfrmBaseDBEditForm(parent)
{
    setObjectName(QStringLiteral("frmEditTemplate"));
    auto* form = new QFormLayout(Content());
    cbCategory = new QComboBox(Content());
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    // Category 0 is not offered, so a template edited here can only be given 1 to 4.
    for (int c = 1; c <= 4; ++c) cbCategory->addItem(TemplateCategoryText(c), c);
    form->addRow(QStringLiteral("Група"), cbCategory);
    eName = new QLineEdit(Content());
    eName->setObjectName(QStringLiteral("eName"));
    eName->setMaxLength(40);
    form->addRow(QStringLiteral("Име"), eName);
    mText = new QPlainTextEdit(Content());
    mText->setObjectName(QStringLiteral("mText"));
    mText->setMinimumSize(420, 140);
    btnPos = new QPushButton(QStringLiteral("->"), Content());
    btnPos->setObjectName(QStringLiteral("btnPos"));
    btnPos->setToolTip(QStringLiteral("Позиция за редакция"));
    // Otherwise Enter in one of the line edits could press this button and insert the marker.
    btnPos->setAutoDefault(false);
    btnPos->setFixedWidth(30);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(mText, 1);
    textRow->addWidget(btnPos, 0, Qt::AlignTop);
    form->addRow(QStringLiteral("Текст"), textRow);
    eOwnDays = new QLineEdit(Content());
    eOwnDays->setObjectName(QStringLiteral("eOwnDays"));
    eOwnDays->setFixedWidth(60);
    eOwnDays->setAlignment(Qt::AlignRight);
    // At most five digits, so the largest value is 99999 and the conversion to int cannot
    // overflow. An empty text is accepted here and becomes null in the textEdited handler.
    eOwnDays->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), eOwnDays));
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(eOwnDays);
    daysRow->addWidget(new QLabel(QStringLiteral("дни"), Content()));
    daysRow->addStretch();
    form->addRow(QStringLiteral("Придобиване"), daysRow);
    cbBrand = new QComboBox(Content());
    cbBrand->setObjectName(QStringLiteral("cbBrand"));
    // The blank first entry carries a null value, which stands for a template without a brand.
    cbBrand->addItem(QString(), QVariant());
    for (const QVariantList& r : dm->SelectRows(QStringLiteral("select ID, NAME from BRANDS order by NAME")))
        cbBrand->addItem(r.value(1).toString(), r.value(0));
    form->addRow(QStringLiteral("Марка"), cbBrand);

    SetDataSet(ds);
    BindField(cbCategory, QStringLiteral("ITEM_CATEGORY"), QStringLiteral("Група"));
    BindField(eName, QStringLiteral("NAME"), QStringLiteral("Име"));
    BindField(mText, QStringLiteral("ITEM_DESCRIPTION"), QStringLiteral("Текст"));
    // the days are typed as text and kept in the record as a number
    BindField(nullptr, QStringLiteral("OWN_DAYS"), QStringLiteral("Придобиване"));
    BindField(cbBrand, QStringLiteral("BRAND_ID"), QStringLiteral("Марка"));
    // This field is bound without a widget, so its stored value has to be put into the edit by
    // hand. A null stays an empty text instead of showing as 0.
    if (ds && ds->isOpen() && !ds->field(QStringLiteral("OWN_DAYS")).isNull())
        eOwnDays->setText(QString::number(ds->field(QStringLiteral("OWN_DAYS")).toInt()));
    // textEdited fires for typing only, not for setText(), so loading the stored value above does
    // not write it back to the record.
    connect(eOwnDays, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        // Cleared text fails the conversion and stores null rather than 0, which lets the
        // required-field check in Validate() tell an empty entry from zero days.
        if (DataSet()) DataSet()->setField(QStringLiteral("OWN_DAYS"), ok ? QVariant(n) : QVariant());
    });
    connect(btnPos, &QPushButton::clicked, this, [this] {
        // Selected text is replaced by the marker. The focus then goes back to the text, so typing
        // continues right after it.
        mText->textCursor().insertText(QStringLiteral("{pos}"));
        mText->setFocus(Qt::OtherFocusReason);
    });
}

bool TfrmEditTemplate::Validate()
{
    // The checks stop at the first field that fails, so one missing field is dealt with at a time,
    // in the order of the form. The brand is not checked because it may be empty.
    return RequireField(QStringLiteral("ITEM_CATEGORY"), QString(), cbCategory) && RequireField(QStringLiteral("NAME"), QString(), eName)
           && RequireField(QStringLiteral("ITEM_DESCRIPTION"), QString(), mText)
           && RequireField(QStringLiteral("OWN_DAYS"), QString(), eOwnDays);
}
