/*
 * Shows access rights as a tree of check boxes and stores them through the data module. The
 * constructor reads the mode once into m_userMode, and tree() uses it to pick the tree that the
 * other methods work on, so it has to be set before the first buildTree. Ticks changed by Toggle
 * live only in the tree until applyTo writes them in one transaction and rebuilds the tree from
 * the database. lblNotSaved follows this: Toggle shows it and buildTree hides it.
 */
#include "SecuritySettingsForm.h"
#include "BaseDM.h"
#include "MessageForm.h"
#include "db/FbError.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// kItemRole holds the right's id in the rights trees and the user's id in lvUsers. kCheckableRole
// marks the nodes that Toggle may change.
constexpr int kItemRole = Qt::UserRole + 1;
constexpr int kCheckableRole = Qt::UserRole + 2;

QTreeWidget* makeTree(QWidget* parent)
{
    auto* t = new QTreeWidget(parent);
    t->setHeaderHidden(true);
    // Nodes cannot be folded by the user, so the tree stays open as buildTree leaves it.
    t->setItemsExpandable(false);
    t->setRootIsDecorated(false);
    t->setMinimumSize(380, 320);
    return t;
}
} // namespace

TfrmSecuritySettings::TfrmSecuritySettings(TBaseDM* dm, QWidget* parent) : TfrmBaseForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmSecuritySettings"));
    setWindowTitle(QStringLiteral("Настройка на права за достъп"));
    auto* root = new QVBoxLayout(this);

    auto* model = new QGroupBox(QStringLiteral(" Режим на сигурност "), this);
    auto* ml = new QHBoxLayout(model);
    cbModel = new QComboBox(model);
    cbModel->addItems({QStringLiteral("Права дефинирани чрез зони"), QStringLiteral("Права дефинирани чрез потребители")});
    btnSetModel = new QPushButton(QStringLiteral("Установи"), model);
    ml->addWidget(cbModel, 1);
    ml->addWidget(btnSetModel);
    root->addWidget(model);

    gbZones = new QGroupBox(QStringLiteral(" Права в зони "), this);
    auto* zl = new QVBoxLayout(gbZones);
    auto* zrow = new QHBoxLayout;
    zrow->addWidget(new QLabel(QStringLiteral("Изберете, защитените с парола зони и натиснете -->"), gbZones), 1);
    btnSaveZones = new QPushButton(QStringLiteral("Запис"), gbZones);
    zrow->addWidget(btnSaveZones);
    zl->addLayout(zrow);
    tvZones = makeTree(gbZones);
    zl->addWidget(tvZones, 1);
    root->addWidget(gbZones, 1);

    gbUsers = new QGroupBox(QStringLiteral(" Права на потребители "), this);
    auto* ul = new QHBoxLayout(gbUsers);
    auto* usersBox = new QGroupBox(QStringLiteral(" Потребители "), gbUsers);
    auto* ubl = new QVBoxLayout(usersBox);
    lvUsers = new QTreeWidget(usersBox);
    lvUsers->setHeaderLabels({QStringLiteral("Тип"), QStringLiteral("логин"), QStringLiteral("Име")});
    lvUsers->setRootIsDecorated(false);
    lvUsers->setMinimumWidth(300);
    ubl->addWidget(lvUsers, 1);
    auto* ubtn = new QHBoxLayout;
    btnNew = new QPushButton(QStringLiteral("Нов"), usersBox);
    btnEdit = new QPushButton(QStringLiteral("Редакция"), usersBox);
    btnDelete = new QPushButton(QStringLiteral("Изтриване"), usersBox);
    for (QPushButton* b : {btnNew, btnEdit, btnDelete}) ubtn->addWidget(b);
    ubl->addLayout(ubtn);
    ubl->addWidget(new QLabel(QStringLiteral("Шаблони за права"), usersBox));
    cbTemplates = new QComboBox(usersBox);
    ubl->addWidget(cbTemplates);
    ul->addWidget(usersBox);
    auto* rightsBox = new QGroupBox(QStringLiteral(" Права "), gbUsers);
    auto* rbl = new QVBoxLayout(rightsBox);
    auto* rrow = new QHBoxLayout;
    rrow->addWidget(new QLabel(QStringLiteral("Изберете правата на потребителя и натиснете -->"), rightsBox), 1);
    btnSaveUser = new QPushButton(QStringLiteral("Запис"), rightsBox);
    rrow->addWidget(btnSaveUser);
    rbl->addLayout(rrow);
    tvRights = makeTree(rightsBox);
    rbl->addWidget(tvRights, 1);
    ul->addWidget(rightsBox, 1);
    root->addWidget(gbUsers, 1);

    auto* bottom = new QHBoxLayout;
    lblNotSaved = new QLabel(QStringLiteral("Промените не са записани!"), this);
    lblNotSaved->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: 600;"));
    lblNotSaved->hide();
    bottom->addWidget(lblNotSaved);
    bottom->addStretch(1);
    btnExit = new QPushButton(QStringLiteral("Изход"), this);
    bottom->addWidget(btnExit);
    root->addLayout(bottom);

    // users are kept in the database directly: the list offers no editing here
    for (QPushButton* b : {btnNew, btnEdit, btnDelete}) b->setEnabled(false);
    cbTemplates->setEnabled(false);

    // Exactly "1" means user mode; a missing or different value means zone mode.
    m_userMode = m_dm->ReadConfig(QStringLiteral("AUTH_MODE"), QString()) == QLatin1String("1");
    cbModel->setCurrentIndex(m_userMode ? 1 : 0);
    cbModel->setEnabled(false);
    btnSetModel->setEnabled(cbModel->isEnabled());
    gbZones->setVisible(!m_userMode);
    gbUsers->setVisible(m_userMode);
    // The list is filled before currentItemChanged is connected below, so filling it does not
    // rebuild the tree.
    if (m_userMode) fillUsers();
    // Until a user is picked, the tree shows the rights of the logged-in user.
    buildTree(m_dm->UserId);

    // Both trees are wired alike although one is hidden, so the handlers need not know the mode.
    for (QTreeWidget* t : {tvZones, tvRights}) {
        connect(t, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n, int) { Toggle(n); });
        t->installEventFilter(this);
    }
    connect(lvUsers, &QTreeWidget::currentItemChanged, this, [this] {
        const bool any = selectedUser() != INT_MIN;
        btnEdit->setEnabled(false);
        btnDelete->setEnabled(false);
        Q_UNUSED(any);
        // Picking another row reads that user's rights afresh, so ticks not yet saved are
        // discarded. With no row the tree goes back to the logged-in user.
        buildTree(any ? selectedUser() : m_dm->UserId);
    });
    connect(btnSaveZones, &QPushButton::clicked, this, [this] { SaveZones(); });
    connect(btnSaveUser, &QPushButton::clicked, this, [this] { SaveUser(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmSecuritySettings::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        if (auto* t = qobject_cast<QTreeWidget*>(watched)) {
            // currentItem() can be null, which Toggle accepts. Returning true keeps the tree from
            // handling the space bar as well.
            Toggle(t->currentItem());
            return true;
        }
    }
    return TfrmBaseForm::eventFilter(watched, e);
}

QTreeWidget* TfrmSecuritySettings::tree() const
{
    return m_userMode ? tvRights : tvZones;
}

// Goes depth first, with one ListRightItems call per node: the ids found under 0 become top-level
// nodes, and each id is then the parent id of the next call. A right that was its own ancestor
// would make this recursion endless.
void TfrmSecuritySettings::addChildren(QTreeWidget* t, QTreeWidgetItem* parent, int parentId)
{
    for (const auto& [id, text] : m_dm->ListRightItems(parentId)) {
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
        node->setText(0, text);
        node->setData(0, kItemRole, id);
        // ItemIsUserCheckable is left out on purpose: Qt would otherwise flip the box on a click,
        // and Toggle would flip it back.
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        addChildren(t, node, id);
    }
}

// Discards the visible tree and reads it again for the given user. Node pointers obtained earlier,
// for example from ItemNode, are invalid afterwards.
void TfrmSecuritySettings::buildTree(int userId)
{
    QTreeWidget* t = tree();
    t->clear();
    addChildren(t, nullptr, 0);
    // nodes with a parent, and item 1 at the top, carry a check state
    std::function<void(QTreeWidgetItem*)> mark = [&](QTreeWidgetItem* n) {
        const int id = n->data(0, kItemRole).toInt();
        // A top-level item 7 is a plain heading without a box, while its children get one. Item 1
        // gets a box even at the top.
        if (n->parent() || id == 1) {
            n->setData(0, kCheckableRole, true);
            n->setCheckState(0, m_dm->RightAllowed(userId, id) ? Qt::Checked : Qt::Unchecked);
        }
        for (int i = 0; i < n->childCount(); ++i) mark(n->child(i));
    };
    for (int i = 0; i < t->topLevelItemCount(); ++i) mark(t->topLevelItem(i));
    t->expandAll();
    // The tree now matches the database, so there is nothing left to save.
    lblNotSaved->hide();
}

// Walks the tree of the current mode in display order and returns null when the id is not in it.
// The result is valid until the next buildTree.
QTreeWidgetItem* TfrmSecuritySettings::ItemNode(int itemId) const
{
    QTreeWidgetItemIterator it(tree());
    for (; *it; ++it)
        if ((*it)->data(0, kItemRole).toInt() == itemId) return *it;
    return nullptr;
}

void TfrmSecuritySettings::Toggle(QTreeWidgetItem* node)
{
    // Headings and a null node are ignored, so callers can pass whatever was clicked or is
    // current.
    if (!node || !node->data(0, kCheckableRole).toBool()) return;
    node->setCheckState(0, node->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    lblNotSaved->show();
}

void TfrmSecuritySettings::fillUsers()
{
    lvUsers->clear();
    // Rows with a USER_TYPE of 0 or less are left out of the list. Of the others, type 1 is shown
    // as administrator and any other as an ordinary user.
    for (const auto& r : m_dm->SelectRows(QStringLiteral("select USER_TYPE, LOGIN, NAME, ID from USERS where USER_TYPE > 0 order by ID"))) {
        auto* it = new QTreeWidgetItem(lvUsers, {r[0].toInt() == 1 ? QStringLiteral("Администратор") : QStringLiteral("Потребител"),
                                                  r[1].toString(), r[2].toString()});
        // The id has no column of its own; selectedUser reads it back from here.
        it->setData(0, kItemRole, r[3]);
    }
}

int TfrmSecuritySettings::selectedUser() const
{
    QTreeWidgetItem* it = lvUsers->currentItem();
    // INT_MIN stands for no selection, and callers have to test for it before using the result as
    // a user id.
    return it ? it->data(0, kItemRole).toInt() : INT_MIN;
}

// Common end of both save buttons: asks for the password where needed, writes the visible tree for
// the given user and reloads it. False means that the password was refused or the database failed.
bool TfrmSecuritySettings::applyTo(int userId)
{
    // Rights are an administrator's to change; one's own rights need the
    // administrator's password once more, so a session left open cannot
    // raise its own rights.
    const bool own = m_dm->UserMode ? userId == m_dm->UserId : true;
    // In user mode, administrator 3 saving user 7 is not asked, but is asked when saving user 3.
    // In zone mode own is true, so the password is asked for each save, as it is for anyone who is
    // not an administrator.
    if (!m_dm->UserIsAdmin || own) {
        if (!m_dm->AskZonePassword(true)) return false;
    }
    try {
        // every right of the tree is stored, or none
        TUnitOfWork unit(m_dm->IBTransaction);
        QTreeWidgetItemIterator it(tree());
        for (; *it; ++it) {
            // Headings are written too, as not allowed, because they have no box to read.
            const bool checkable = (*it)->data(0, kCheckableRole).toBool();
            m_dm->SetRight(userId, (*it)->data(0, kItemRole).toInt(), checkable && (*it)->checkState(0) == Qt::Checked);
        }
        // An exception from SetRight skips this commit. The ticks and the unsaved notice then stay
        // on screen, so the save can be tried again.
        unit.commit();
    } catch (const FbError& e) {
        ShowErrorMessage(e);
        return false;
    }
    // Reading back shows what was really stored and hides the unsaved notice.
    buildTree(userId);
    return true;
}

bool TfrmSecuritySettings::SaveZones()
{
    // Zone rights are stored under the id of the logged-in user, the same id the constructor built
    // the tree with.
    return applyTo(m_dm->UserId);
}

bool TfrmSecuritySettings::SaveUser()
{
    const int user = selectedUser();
    // With a row selected the target is clear and no question is asked. Without one the tree shows
    // the logged-in user's own rights, so that has to be confirmed before they are overwritten.
    if (user != INT_MIN) return applyTo(user);
    if (ShowMessageBox(QStringLiteral("Направените промени, ще се отразят върху потребителя,\r\nс който сте влезли в програмата!\r\n"
                                      "Желаете ли да продължите ?"),
                       mtInformation, mbOK | mbCancel) != mrOk)
        return false;
    // The id is the logged-in user's own, so applyTo still asks for the password after this
    // confirmation.
    return applyTo(m_dm->UserId);
}
