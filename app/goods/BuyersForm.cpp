#include "BuyersForm.h"

#include "CallParams.h"
#include "data/DM.h"
#include "XMLSettings.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TfrmBuyers::TfrmBuyers(Tdm* dm, QWidget* parent) : TIBGridForm(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmBuyers"));
    setWindowTitle(QStringLiteral("Купувачи"));
    BaseCaption = QStringLiteral("Купувачи");
    DM = dm;
    SettingsPrefix = QStringLiteral("BUYERS");
    CanFind = true;
    ShowPrintButton = true;
    CanFilter = false;
    ShowListsButton = false;
    InPlaceEditing = true;
    GridLayoutVersion = 1;

    qBuyers = dm->NewDataSet(QStringLiteral("select CITY, ADDRESS, NAME, EGN, ID from BUYERS where (1=1) order by NAME, CITY"), this);
    qBuyers->setObjectName(QStringLiteral("qBuyers"));
    qBuyers->setPaged(QStringLiteral("ID"));   // rows read a page at a time as they are shown
    qBuyers->setInsertSQL(QStringLiteral("insert into BUYERS (ID, NAME, EGN, CITY, ADDRESS) values (:ID, :NAME, :EGN, :CITY, :ADDRESS)"));
    qBuyers->setModifySQL(QStringLiteral("update BUYERS set NAME = :NAME, EGN = :EGN, CITY = :CITY, ADDRESS = :ADDRESS where ID = :OLD_ID"));
    qBuyers->setDeleteSQL(QStringLiteral("delete from BUYERS where ID = :OLD_ID"));
    qBuyers->setRefreshSQL(QStringLiteral("select CITY, ADDRESS, NAME, EGN, ID from BUYERS where ID = :ID"));
    qBuyers->beforePost = [this](TDataSet& ds) {
        // the database refuses a buyer without name or personal number; say it in the operator's words first
        for (const auto& [f, label] : {std::pair{QStringLiteral("NAME"), QStringLiteral("Име")},
                                       std::pair{QStringLiteral("EGN"), QStringLiteral("ЕГН")}})
            if (ds.field(f).toString().trimmed().isEmpty())
                throw std::runtime_error(QStringLiteral("Полето \"%1\" трябва да бъде попълнено!").arg(label).toStdString());
        if (ds.field(QStringLiteral("ID")).isNull()) ds.setField(QStringLiteral("ID"), m_tdm->NextCounterValue(203));
    };
    SetQuery(qBuyers);

    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("NAME"), QStringLiteral("Име"), F::Text, 165);
    AddColumn(QStringLiteral("EGN"), QStringLiteral("ЕГН"), F::Text, 100);
    AddColumn(QStringLiteral("CITY"), QStringLiteral("Град/Село"), F::Text, 110);
    AddColumn(QStringLiteral("ADDRESS"), QStringLiteral("Адрес"), F::Text, 192);
    AddColumn(QStringLiteral("ID"), QStringLiteral("ID"), F::Integer, 50, false);

    // the quick-search panel under the toolbar
    pnlSearch = new QWidget(this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    auto* h = new QHBoxLayout(pnlSearch);
    h->setContentsMargins(4, 2, 4, 2);
    h->addWidget(new QLabel(QStringLiteral("Търсене"), pnlSearch));
    eSearch = new QLineEdit(pnlSearch);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    eSearch->setToolTip(QStringLiteral("Въведете ЕГН, едно или трите имена на клиент за търсене"));
    eSearch->setFixedWidth(220);
    h->addWidget(eSearch);
    btnSearch = new QPushButton(QStringLiteral("Търси"), pnlSearch);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearchNext = new QPushButton(QStringLiteral("Следващ"), pnlSearch);
    btnSearchNext->setObjectName(QStringLiteral("btnSearchNext"));
    for (QPushButton* b : {btnSearch, btnSearchNext}) {
        b->setAutoDefault(false);
        h->addWidget(b);
    }
    h->addStretch(1);
    pnlSearch->hide();
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, pnlSearch);
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(400);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { QuickSearch(false); });
    connect(eSearch, &QLineEdit::textEdited, this, [this] {
        UpdateActions();
        m_searchTimer->start();
    });
    connect(btnSearch, &QPushButton::clicked, this, [this] { QuickSearch(false); });
    connect(btnSearchNext, &QPushButton::clicked, this, [this] { QuickSearch(true); });

    actnQuickSearch = new QAction(QStringLiteral("Търсене"), this);
    actnQuickSearch->setObjectName(QStringLiteral("actnQuickSearch"));
    actnQuickSearch->setToolTip(QStringLiteral("Панел за търсене"));
    actnQuickSearch->setCheckable(true);
    connect(actnQuickSearch, &QAction::toggled, pnlSearch, &QWidget::setVisible);
    resize(720, 480);
}

void TfrmBuyers::BuildToolbar()
{
    TIBGridForm::BuildToolbar();
    // The button is made once and added again whenever the toolbar is rebuilt.
    if (!m_btnQuickSearch) m_btnQuickSearch = NewToolButton(actnQuickSearch, QStringLiteral("btnQuickSearch"));
    ToolbarLayout.Add(m_btnQuickSearch, 1);
}

void TfrmBuyers::LoadSettings()
{
    TIBGridForm::LoadSettings();
    if (Settings()) actnQuickSearch->setChecked(Settings()->ReadBool(QStringLiteral("ShowQuickSearch"), false));
}

void TfrmBuyers::SaveSettings()
{
    TIBGridForm::SaveSettings();
    if (Settings()) Settings()->WriteBool(QStringLiteral("ShowQuickSearch"), actnQuickSearch->isChecked());
}

bool TfrmBuyers::QuickSearch(bool fromNext)
{
    // A search by button ends the wait, or the timer would soon run the same search again.
    m_searchTimer->stop();
    const QString text = eSearch->text().trimmed();
    if (text.isEmpty()) return false;
    const bool found = m_tdm->SearchText(qBuyers, {QStringLiteral("EGN"), QStringLiteral("NAME"), QStringLiteral("CITY")}, text, fromNext);
    if (!found)
        ShowNotice(0, fromNext ? QStringLiteral("Друг такъв запис не е намерен!") : QStringLiteral("Такъв запис не е намерен!"));
    UpdateActions();
    return found;
}

void TfrmBuyers::UpdateActions()
{
    TIBGridForm::UpdateActions();
    // eSearch is null until the constructor reaches the panel, and a call made while SetQuery()
    // runs would come before that.
    if (!eSearch) return;
    // A closed set, an empty one or a blank search text leaves both buttons off.
    const bool can = qBuyers->isOpen() && !qBuyers->eof() && !eSearch->text().trimmed().isEmpty();
    btnSearch->setEnabled(can);
    btnSearchNext->setEnabled(can);
}

// True means the delete must not go on. The goods that refer to the buyer are counted in the
// database at the moment of asking; a count of 3 refuses and names 3 in the message.
bool TfrmBuyers::RefuseDelete()
{
    const int used = DM->SelectValue(QStringLiteral("select count(*) from OBTAINED_GOODS where BUYER_ID = :ID"),
                                     {{QStringLiteral("ID"), qBuyers->field(QStringLiteral("ID"))}})
                         .toInt();
    if (used <= 0) return false;
    ShowMessageBox(QStringLiteral("Записът не може да бъде изтрит, тъй като се използва от %1 свързани записа!").arg(used), mtError, mbOK);
    return true;
}

int TfrmBuyers::PickBuyer(Tdm* dm, int currentId, QWidget* parent)
{
    // The requests are put before the window is made, under its settings prefix BUYERS. A
    // currentId of 0 or less asks for no starting position.
    PutCallParam(QStringLiteral("BUYERS::RETURN_SELECTION"), QStringLiteral("1"));
    if (currentId > 0) {
        PutCallParam(QStringLiteral("BUYERS::SHOWCMD"), QStringLiteral("POS"));
        PutCallParam(QStringLiteral("BUYERS::KEY"), currentId);
    }
    TfrmBuyers w(dm, parent);
    w.ShowPickButton = true;
    w.exec();
    // Closing without a choice leaves no selection, and the default of -1 tells the caller so.
    return TakeCallParam(QStringLiteral("BUYERS::SELECTION"), -1).toInt();
}
