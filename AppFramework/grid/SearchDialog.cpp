/*
 * Asks for a search text and the fields to search in. The caller fills it with SetHistory and
 * SetFields before showing it and reads SearchText and CheckedFields afterwards; the dialog does
 * no searching itself.
 */
#include "SearchDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSearchAct::TfrmSearchAct(QWidget* parent) : TfrmYesNo(parent)
{
    setObjectName(QStringLiteral("frmSearchAct"));
    setWindowTitle(QStringLiteral("Търсене"));
    btnOK->setText(QStringLiteral("OK"));
    btnCancel->setText(QStringLiteral("Отказ"));
    auto* lay = new QVBoxLayout(Content());
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new QLabel(QStringLiteral("Текст за търсене"), Content()));
    cbText = new QComboBox(Content());
    cbText->setObjectName(QStringLiteral("cbText"));
    cbText->setEditable(true);
    // Typed texts are not added to the list on Enter; its entries come from SetHistory alone.
    cbText->setInsertPolicy(QComboBox::NoInsert);
    cbText->setMinimumWidth(320);
    lay->addWidget(cbText);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Полета за търсене"), Content()), 1);
    btnAll = new QPushButton(QStringLiteral("Всички"), Content());
    btnNone = new QPushButton(QStringLiteral("Никой"), Content());
    for (QPushButton* b : {btnAll, btnNone}) {
        // Otherwise Enter in the dialog could press one of these buttons and change the check
        // marks instead of confirming.
        b->setAutoDefault(false);
        b->setFixedHeight(20);
        row->addWidget(b);
    }
    lay->addLayout(row);
    lbFields = new QListWidget(Content());
    lbFields->setObjectName(QStringLiteral("lbFields"));
    lbFields->setMinimumHeight(180);
    lay->addWidget(lbFields);
    auto setAll = [this](bool on) {
        for (int i = 0; i < lbFields->count(); ++i) lbFields->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    connect(btnAll, &QPushButton::clicked, this, [setAll] { setAll(true); });
    connect(btnNone, &QPushButton::clicked, this, [setAll] { setAll(false); });
    // A double click anywhere on the row toggles its mark, so the small check box need not be hit.
    connect(lbFields, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* it) {
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    cbText->setFocus();
}

void TfrmSearchAct::SetHistory(const QStringList& history)
{
    cbText->clear();
    cbText->addItems(history);
    // The first entry is offered already selected, so typing replaces it and Enter can repeat it.
    if (!history.isEmpty()) {
        cbText->setCurrentIndex(0);
        cbText->lineEdit()->selectAll();
    }
}

// Replaces the whole list. Each pair holds the field name and the label shown; the name is kept in
// the item's user data so that CheckedFields can return it. Names in checked are compared without
// regard to case, and those not among the fields are ignored.
void TfrmSearchAct::SetFields(const QList<std::pair<QString, QString>>& fields, const QStringList& checked)
{
    lbFields->clear();
    for (const auto& [name, label] : fields) {
        // Passing the list as parent adds the item to it and hands over ownership, so clear()
        // deletes it.
        auto* it = new QListWidgetItem(label, lbFields);
        it->setData(Qt::UserRole, name);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(checked.contains(name, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
}

// Returns the text as typed, without trimming; it can be empty.
QString TfrmSearchAct::SearchText() const
{
    return cbText->currentText();
}

// Returns field names, not labels, in list order. The result is empty when nothing is checked,
// which the dialog does not prevent.
QStringList TfrmSearchAct::CheckedFields() const
{
    QStringList r;
    for (int i = 0; i < lbFields->count(); ++i)
        if (lbFields->item(i)->checkState() == Qt::Checked) r << lbFields->item(i)->data(Qt::UserRole).toString();
    return r;
}
