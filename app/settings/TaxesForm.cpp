#include "settings/TaxesForm.h"

#include "data/DM.h"
#include "db/DataSet.h"
#include "settings/EditTaxForm.h"
#include "data/TariffData.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

TfrmTaxes::TfrmTaxes(Tdm* dm, QWidget* parent) : TIBGridForm(parent)
{
    setObjectName(QStringLiteral("frmTaxes"));
    setWindowTitle(QStringLiteral("Лихви и такси"));
    DM = dm;
    SettingsPrefix = QStringLiteral("TAXES");
    CanFind = false;
    CanFilter = false;
    ShowListsButton = false;
    ShowPrintButton = false;
    ShowCommentsButton = false;
    InPlaceEditing = false;

    // The callback reads cbTaxType, which is still null here, so it must not run until the combo
    // has been created below.
    qTaxes = NewTaxesDataSet(*dm, [this] { return TaxType(); }, this);
    qTaxes->setObjectName(QStringLiteral("qTaxes"));
    SetQuery(qTaxes);
    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("ITEM_TYPE_D"), QStringLiteral("Вид залог"), F::Text, 109);
    AddColumn(QStringLiteral("FROM_RANGE"), QStringLiteral("От сума"), F::Money, 90);
    AddColumn(QStringLiteral("TAX_VALUE"), QStringLiteral("Стойност"), F::Money, 83);
    AddColumn(QStringLiteral("VALUE_TYPE_D"), QStringLiteral("Мярка"), F::Text, 102);
    AddColumn(QStringLiteral("TAX_PERIOD_TYPE_D"), QStringLiteral("Периодичност"), F::Text, 180);

    // The filter panel is always shown: the register holds exactly one ladder.
    cbTaxType = new QComboBox(FilterPanel);
    cbTaxType->setObjectName(QStringLiteral("cbTaxType"));
    cbTaxType->setToolTip(QStringLiteral("Изберете документ към който се записват редактираните параметри"));
    for (const auto& [code, text] : TaxTypeCaptions()) cbTaxType->addItem(text, code);
    cbItemType = new QComboBox(FilterPanel);
    cbItemType->setObjectName(QStringLiteral("cbItemType"));
    for (const auto& [code, text] : ItemTypeCaptions()) cbItemType->addItem(text, code);
    auto* lay = new QHBoxLayout(FilterPanel);
    lay->setContentsMargins(6, 2, 6, 2);
    lay->addWidget(new QLabel(QStringLiteral("Лихва / такса:"), FilterPanel));
    lay->addWidget(cbTaxType);
    lay->addSpacing(16);
    lay->addWidget(new QLabel(QStringLiteral("Тип залог:"), FilterPanel));
    lay->addWidget(cbItemType);
    lay->addStretch();
    FilterPanel->show();

    // Connected after the combos are filled, because adding the first item already changes the
    // current index and would trigger a refresh from the constructor.
    for (QComboBox* cb : {cbTaxType, cbItemType})
        connect(cb, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { Refresh(); }); });

    resize(620, 420);
}

int TfrmTaxes::TaxType() const
{
    return cbTaxType->currentData().toInt();
}

int TfrmTaxes::ItemType() const
{
    return cbItemType->currentData().toInt();
}

void TfrmTaxes::FirstShow()
{
    TIBGridForm::FirstShow();
    // Both signals are blocked while the starting choice is set, so the two index changes do not
    // each start a refresh.
    const QSignalBlocker a(cbTaxType), b(cbItemType);
    cbTaxType->setCurrentIndex(cbTaxType->findData(TAX_INTEREST));
    cbItemType->setCurrentIndex(cbItemType->findData(0));
}

void TfrmTaxes::PrepareQuery()
{
    TIBGridForm::PrepareQuery();
    // Pledge kind 0 shows the rows stored for all kinds, not every row; no
    // description, the caption stays as it is.
    TFilterBuilder f;
    f.Add(QStringLiteral("TAX_TYPE = :TAX_TYPE and ITEM_TYPE = :ITEM_TYPE"),
          {{QStringLiteral("TAX_TYPE"), TaxType()}, {QStringLiteral("ITEM_TYPE"), ItemType()}});
    ApplyFilter(f);
}

void TfrmTaxes::openEditor(const QString& mode)
{
    // Read after append() or edit(), so this is the ID of the record being edited; it serves when
    // no ID can be read after the dialog.
    const QVariant before = qTaxes->field(QStringLiteral("ID"));
    {
        TfrmEditTax dlg(qTaxes, TaxType(), this);
        dlg.setWindowTitle(TaxTypeText(TaxType()) + mode);
        dlg.exec();
    }
    // A dialog that was not saved has cancelled the record already.
    if (qTaxes->state() == TDataSet::State::Insert || qTaxes->state() == TDataSet::State::Edit) qTaxes->cancel();
    // The ID must be taken before RefreshData() reloads the rows, as the current position may no
    // longer point at this record afterwards.
    const QVariant id = qTaxes->field(QStringLiteral("ID"));
    RefreshData();
    LocateRecord(qTaxes, QStringLiteral("ID"), {id.isNull() ? before : id});
    UpdateActions();
}

void TfrmTaxes::InsertRecord()
{
    qTaxes->append();
    // The new step belongs to the ladder on screen.
    if (ItemType() != 0) qTaxes->setField(QStringLiteral("ITEM_TYPE"), ItemType());
    openEditor(QStringLiteral(" [добавяне]"));
}

void TfrmTaxes::EditRecord()
{
    // With no current row there is nothing to put into edit state, so no dialog opens.
    if (qTaxes->isEmpty()) return;
    qTaxes->edit();
    openEditor(QStringLiteral(" [редакция]"));
}

void TfrmTaxes::Execute(Tdm* dm, QWidget* parent)
{
    TfrmTaxes w(dm, parent);
    w.exec();
}
