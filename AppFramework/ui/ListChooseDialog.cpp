/*
 * Shows a list of checkable items and lets OK through only when the set of checked ones obeys the
 * caller's rules. The caller adds items, sets the rule flags, runs the dialog and then reads the
 * check marks back by index. The list widget holds all the item state, so indexes follow the order
 * on screen, including one changed by dragging. OK and a double click both end in done(), where
 * CheckChoice can keep the dialog open.
 */
#include "ListChooseDialog.h"
#include "MessageForm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TdlgListChoose::TdlgListChoose(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlgListChoose"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("CheckList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumSize(260, 240);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
        // In single choice a double click checks this item, unchecks the others and accepts;
        // accept() still goes through done() and its checks.
        if (!SingleChoice || !it) return;
        for (int i = 0; i < Count(); ++i) SetChecked(i, m_list->item(i) == it);
        accept();
    });

    btnNone = new QPushButton(QStringLiteral("Никой"), this);
    btnAll = new QPushButton(QStringLiteral("Всички"), this);
    // Without this, Enter would press one of these buttons when it has the focus, instead of OK.
    for (QPushButton* b : {btnNone, btnAll}) b->setAutoDefault(false);
    connect(btnNone, &QPushButton::clicked, this, [this] { for (int i = 0; i < Count(); ++i) SetChecked(i, false); });
    connect(btnAll, &QPushButton::clicked, this, [this] { for (int i = 0; i < Count(); ++i) SetChecked(i, true); });
    btnOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отказ"), this);
    for (QPushButton* b : {btnOK, btnCancel}) b->setMinimumWidth(90);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(btnNone);
    row->addWidget(btnAll);
    row->addStretch();
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(m_list, 1);
    main->addLayout(row);
}

void TdlgListChoose::AddItem(const QString& caption, const QVariant& data, bool checked)
{
    auto* it = new QListWidgetItem(caption, m_list);
    // Items carry no drop flag, so a dragged row lands between rows and not on another item. The
    // value in UserRole travels with its row.
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    it->setData(Qt::UserRole, data);
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TdlgListChoose::Clear() { m_list->clear(); }
int TdlgListChoose::Count() const { return m_list->count(); }
// For this and the other accessors by index, i must be from 0 to Count() - 1, because item()
// returns null outside that range.
QString TdlgListChoose::Caption(int i) const { return m_list->item(i)->text(); }
QVariant TdlgListChoose::Data(int i) const { return m_list->item(i)->data(Qt::UserRole); }
bool TdlgListChoose::Checked(int i) const { return m_list->item(i)->checkState() == Qt::Checked; }
void TdlgListChoose::SetChecked(int i, bool on) { m_list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }

int TdlgListChoose::CheckedCount() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i) n += Checked(i) ? 1 : 0;
    return n;
}

void TdlgListChoose::SetAllNoneVisible(bool on)
{
    btnAll->setVisible(on);
    btnNone->setVisible(on);
}

void TdlgListChoose::SetDragReorder(bool on)
{
    // Items move only within this list; the dropped item becomes the current one.
    m_list->setDragDropMode(on ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
    m_list->setDefaultDropAction(Qt::MoveAction);
}

bool TdlgListChoose::CheckChoice()
{
    const int n = CheckedCount();
    QString msg;
    // The first broken rule gives the message: three of three checked under both SingleChoice and
    // ForbidAll reports the single choice. The n > 0 test keeps an empty list, where 0 equals
    // Count(), from counting as "all".
    if (n == 0 && !AllowEmpty) msg = QStringLiteral("Не сте направили избор!");
    else if (SingleChoice && n > 1) msg = QStringLiteral("Трябва да направите единичен избор!");
    else if (ForbidAll && n == Count() && n > 0) msg = QStringLiteral("Не може да изберете всички!");
    if (msg.isEmpty()) return true;
    ShowMessageBox(msg, mtWarning, mbOK);
    return false;
}

void TdlgListChoose::done(int r)
{
    // Returning without calling the base leaves the dialog open for another try. Cancelling skips
    // the checks.
    if (r == QDialog::Accepted && !CheckChoice()) return;
    QDialog::done(r);
}

void TdlgListChoose::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!testAttribute(Qt::WA_Moved))
        if (const QScreen* scr = QGuiApplication::primaryScreen()) {
            // The frame rectangle includes the title bar, so the whole window is centred. move()
            // sets WA_Moved, so a later show keeps the position.
            QRect r = frameGeometry();
            r.moveCenter(scr->availableGeometry().center());
            move(r.topLeft());
        }
}
