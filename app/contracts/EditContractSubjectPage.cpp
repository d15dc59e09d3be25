// The contract window's pledge page: the item, its list, templates and brands.
#include "EditContractForm.h"
#include "EditContractParts.h"
#include "ui/DateBox.h"
#include "data/TillCheck.h"
#include "contracts/PhotosPage.h"

#include "AmountInWords.h"
#include "AppGlobals.h"
#include "data/ShopCurrency.h"
#include "BusinessUtils.h"
#include "data/EuroViews.h"
#include "CallParams.h"
#include "data/DM.h"
#include "money/ChargeRules.h"
#include "db/DataSet.h"
#include "db/DataSetModel.h"
#include "db/FbError.h"
#include "documents/dmRep.h"
#include "documents/ContractDocuments.h"
#include "contracts/operations/ContractDocumentsPage.h"
#include "contracts/operations/EditContractOps.h"
#include "data/TariffData.h"
#include "ui/MessageForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTextCursor>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace EditContractParts;

QWidget* TfrmEditContract::buildSubjectPage()
{
    tsSubject = new QWidget;
    auto* h = new QHBoxLayout(tsSubject);

    // Left: the pledge.
    auto* left = new QVBoxLayout;
    auto* kindRow = new QHBoxLayout;
    cbItemType = new QComboBox;
    cbItemType->setObjectName(QStringLiteral("cbItemType"));
    const std::pair<const char*, int> kinds[] = {{"Техника", 1}, {"Автомобил", 2}, {"Друго", 3},
                                                 {"Друго 2", 4}, {"Ценности", 5}, {"Група Вещи", 10}};
    for (const auto& [text, key] : kinds) cbItemType->addItem(QString::fromUtf8(text), key);
    BindField(cbItemType, QStringLiteral("ITEM_TYPE"), QStringLiteral("Тип залог"));
    connect(cbItemType, &QComboBox::activated, this, [this] { fieldChanged(QStringLiteral("ITEM_TYPE")); });
    kindRow->addWidget(new QLabel(QStringLiteral("Тип залог:")));
    kindRow->addWidget(cbItemType);
    kindRow->addSpacing(12);
    left->setSpacing(4);
    left->addLayout(kindRow);

    // kind and brand on one row; the description takes the height the panels leave
    auto* brandRow = kindRow;
    cbBrand = new QComboBox;
    cbBrand->setEditable(true);
    cbBrand->setInsertPolicy(QComboBox::NoInsert);
    cbBrand->setMinimumWidth(160);
    BindField(nullptr, QStringLiteral("ITEM_BRAND"), QStringLiteral("Марка"));
    connect(cbBrand, &QComboBox::activated, this, [this](int i) {
        setField(QStringLiteral("ITEM_BRAND"), cbBrand->itemData(i));
    });
    cbBrand->installEventFilter(this);
    brandRow->addWidget(new QLabel(QStringLiteral("Марка")));
    brandRow->addWidget(cbBrand);
    brandRow->addStretch();

    lblDescription = new QLabel(QStringLiteral("Описание на залога"));
    mDescription = new QPlainTextEdit;
    mDescription->setObjectName(QStringLiteral("mDescription"));
    mDescription->setTabChangesFocus(true);
    mDescription->setMinimumHeight(48);
    BindField(mDescription, QStringLiteral("ITEM_DESCRIPTION"), QStringLiteral("Описание на залога"));
    left->addWidget(lblDescription);
    left->addWidget(mDescription, 1);

    // Technics.
    pnlTechnics = new QWidget;
    {
        auto* g = new QGridLayout(pnlTechnics);
        g->setContentsMargins(0, 0, 0, 0);
        auto* model = new QLineEdit;
        auto* year = new QLineEdit;
        year->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), year));
        year->setMaxLength(10);
        auto* ser = new QLineEdit;
        model->setMaxLength(40);
        ser->setMaxLength(40);
        BindField(model, QStringLiteral("ITEM_MODEL"), QStringLiteral("Модел"));
        BindField(year, QStringLiteral("ITEM_YEAR"), QStringLiteral("Год. на пр."));
        BindField(ser, QStringLiteral("ITEM_SERNUM"), QStringLiteral("Сериен №"));
        g->addWidget(caption(QStringLiteral("Модел")), 0, 0);
        g->addWidget(model, 0, 1);
        g->addWidget(caption(QStringLiteral("Год. на пр.")), 0, 2);
        g->addWidget(year, 0, 3);
        g->addWidget(caption(QStringLiteral("Сериен №")), 1, 0);
        g->addWidget(ser, 1, 1, 1, 3);
    }
    left->addWidget(pnlTechnics);

    // Vehicle.
    pnlVehicle = new QWidget;
    {
        auto* g = new QGridLayout(pnlVehicle);
        g->setContentsMargins(0, 0, 0, 0);
        const std::tuple<const char*, const char*, int> f[] = {
            {"AUTO_REGNO", "Държ. рег. номер", 10}, {"AUTO_CHASSISNO", "Шаси", 40}, {"AUTO_MOTORNO", "Двигател", 40},
            {"AUTO_LOAD", "Полезен товар", 25},     {"AUTO_MILEAGE", "Километраж", 10}, {"AUTO_TIRES", "Бр. рез. гуми", 10}};
        int i = 0;
        for (const auto& [name, label, len] : f) {
            auto* e = new QLineEdit;
            e->setMaxLength(len);
            BindField(e, QLatin1String(name), QString::fromUtf8(label));
            g->addWidget(caption(QString::fromUtf8(label)), i / 2, (i % 2) * 2);
            g->addWidget(e, i / 2, (i % 2) * 2 + 1);
            ++i;
        }
    }
    left->addWidget(pnlVehicle);

    // Group of items.
    pnlItems = new QWidget;
    {
        auto* v = new QVBoxLayout(pnlItems);
        v->setContentsMargins(0, 0, 0, 0);
        gridItems = new QTableView;
        gridItems->setObjectName(QStringLiteral("gridItems"));
        m_itemsModel = new TDataSetModel(qContractItems, gridItems);
        m_itemsModel->setColumns({{QStringLiteral("DESCRIPTION"), QStringLiteral("Описание"), TDataSetModel::Format::Text, 330},
                                  {QStringLiteral("ITEM_VALUE"), QStringLiteral("Оценка"), TDataSetModel::Format::Money, 90}});
        gridItems->setModel(m_itemsModel);
        gridItems->verticalHeader()->hide();
        gridItems->horizontalHeader()->setStretchLastSection(true);
        gridItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
        gridItems->setSelectionBehavior(QAbstractItemView::SelectRows);
        gridItems->setSelectionMode(QAbstractItemView::SingleSelection);
        gridItems->setColumnWidth(0, 330);
        gridItems->verticalHeader()->setDefaultSectionSize(22);
        gridItems->setMinimumHeight(110);
        v->addWidget(gridItems, 1);
        auto* row = new QHBoxLayout;
        eItemDescription = new QLineEdit;
        eItemDescription->setMaxLength(400);
        eItemDescription->setPlaceholderText(QStringLiteral("Описание"));
        eItemValue = new QLineEdit;
        eItemValue->setFixedWidth(90);
        eItemValue->setAlignment(Qt::AlignRight);
        eItemValue->setPlaceholderText(QStringLiteral("Оценка"));
        eItemValue->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}([.,][0-9]{0,2})?")), eItemValue));
        auto* add = new QPushButton(QStringLiteral("Добавяне на ред стока"));
        add->setObjectName(QStringLiteral("btnAddItem"));
        auto* del = new QPushButton(QStringLiteral("Премахване на ред"));
        del->setObjectName(QStringLiteral("btnRemoveItem"));
        connect(add, &QPushButton::clicked, this, [this] {
            double x = 0;
            QString t = eItemValue->text();
            t.replace(u',', u'.');
            if (!ParseNumber(t, &x)) x = 0;
            if (AddItem(eItemDescription->text(), x)) {
                eItemDescription->clear();
                eItemValue->clear();
                eItemDescription->setFocus();
            }
        });
        connect(del, &QPushButton::clicked, this, [this] { RemoveItem(); });
        // a row is corrected where it is: chosen in the grid, changed in the boxes, written back
        auto* upd = new QPushButton(QStringLiteral("Корекция на ред"));
        upd->setObjectName(QStringLiteral("btnUpdateItem"));
        upd->setToolTip(QStringLiteral("Записва описанието и оценката от полетата в избрания ред"));
        connect(upd, &QPushButton::clicked, this, [this] {
            double x = 0;
            QString t = eItemValue->text();
            t.replace(u',', u'.');
            if (!ParseNumber(t, &x)) x = 0;
            if (UpdateItem(eItemDescription->text(), x)) {
                eItemDescription->clear();
                eItemValue->clear();
            }
        });
        connect(gridItems, &QTableView::clicked, this, [this](const QModelIndex& i) {
            if (!i.isValid() || i.row() >= qContractItems->recordCount()) return;
            const QVariantList& r = qContractItems->rowAt(i.row());
            eItemDescription->setText(r.value(qContractItems->fieldIndex(QStringLiteral("DESCRIPTION"))).toString());
            eItemValue->setText(FormatMoney(r.value(qContractItems->fieldIndex(QStringLiteral("ITEM_VALUE"))).toDouble()));
        });
        row->addWidget(eItemDescription, 1);
        row->addWidget(eItemValue);
        v->addLayout(row);
        // the buttons under the boxes: the page stays as narrow as a shop monitor needs
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(add);
        buttons->addWidget(upd);
        buttons->addWidget(del);
        v->addLayout(buttons);
    }
    left->addWidget(pnlItems, 3);

    // Templates: two rows of menus, under the description they write into.
    gbTemplates = new QGroupBox;
    gbTemplates->setFlat(true);
    {
        auto* th = new QGridLayout(gbTemplates);
        th->setContentsMargins(0, 0, 0, 0);
        th->setSpacing(3);
        th->addWidget(new QLabel(QStringLiteral("Шаблони:")), 0, 0);
        int at = 0;
        const std::pair<const char*, int> cats[] = {
            {"Ценности", 1}, {"Мобилни Телефони", 2}, {"Аудио / Видео техника", 3}, {"Други", 4}};
        for (const auto& [text, cat] : cats) {
            auto* b = new QToolButton;
            b->setText(QString::fromUtf8(text));
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(b);
            b->setMenu(menu);
            const int category = cat;
            connect(menu, &QMenu::aboutToShow, this, [this, category, b] { showTemplatesMenu(category, b); });
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            th->addWidget(b, at / 2, 1 + at % 2);
            ++at;
        }
        th->setColumnStretch(1, 1);
        th->setColumnStretch(2, 1);
    }
    left->insertWidget(left->indexOf(mDescription) + 1, gbTemplates);

    auto* statusRow = new QGridLayout;
    auto* itemStatus = new QLineEdit;
    itemStatus->setMaxLength(200);
    BindField(itemStatus, QStringLiteral("ITEM_STATUS"), QStringLiteral("Състояние на заложената вещ"));
    auto* storage = new QComboBox;
    storage->setObjectName(QStringLiteral("cbStorage"));
    storage->setEditable(true);
    storage->setInsertPolicy(QComboBox::NoInsert);
    storage->lineEdit()->setMaxLength(200);
    BindField(storage, QStringLiteral("STORAGE_INFO"), QStringLiteral("Съхранение"));
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setHorizontalSpacing(6);
    statusRow->addWidget(new QLabel(QStringLiteral("Състояние на заложената вещ")), 0, 0);
    statusRow->addWidget(itemStatus, 0, 1);
    statusRow->addWidget(new QLabel(QStringLiteral("Съхранение")), 1, 0);
    statusRow->addWidget(storage, 1, 1);
    h->setContentsMargins(6, 6, 6, 6);
    h->addLayout(left, 3);

    // Right: the terms and the money.
    auto* right = new QGridLayout;
    int r = 0;
    eContractNo = new QLineEdit;
    eContractNo->setObjectName(QStringLiteral("eContractNo"));
    eContractNo->setToolTip(QStringLiteral("Пореден номер на договор."));
    eContractNo->setFixedWidth(90);
    bindNumber(eContractNo, QStringLiteral("CONTRACT_NO"), QStringLiteral("Заложен билет №"), -1);
    chkAnnex = new QCheckBox(QStringLiteral("Продължен договор"));
    BindField(chkAnnex, QStringLiteral("IS_ANNEX"), QStringLiteral("Продължен договор"));
    right->addWidget(caption(QStringLiteral("№")), r, 0);
    right->addWidget(eContractNo, r, 1);
    right->addWidget(chkAnnex, r, 2, 1, 3);
    ++r;
    eContractTime = new QDateTimeEdit;
    eContractTime->setObjectName(QStringLiteral("eContractTime"));
    SetupDateBox(eContractTime);
    BindField(eContractTime, QStringLiteral("CONTRACT_TIME"), QStringLiteral("Дата и час"));
    connect(eContractTime, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_updating) fieldChanged(QStringLiteral("CONTRACT_TIME"));
    });
    right->addWidget(caption(QStringLiteral("Дата и час ")), r, 0);
    right->addWidget(eContractTime, r, 1, 1, 2);
    ++r;
    eTerm = new QLineEdit;
    eTerm->setObjectName(QStringLiteral("eTerm"));
    eTerm->setToolTip(QStringLiteral("Срок на договора в брой дни."));
    eTerm->setFixedWidth(60);
    bindNumber(eTerm, QStringLiteral("CONTRACT_TERM"), QStringLiteral("Срок"), -1);
    right->addWidget(caption(QStringLiteral("Срок")), r, 0);
    auto* termRow = new QHBoxLayout;
    termRow->addWidget(eTerm);
    termRow->addWidget(new QLabel(QStringLiteral("дни")));
    termRow->addSpacing(8);
    m_endOpen = new QWidget;
    {
        auto* l = new QHBoxLayout(m_endOpen);
        l->setContentsMargins(0, 0, 0, 0);
        eEndDisplay = readOnlyEdit(90, Qt::AlignLeft);
        l->addWidget(new QLabel(QStringLiteral("Срок до дата")));
        l->addWidget(eEndDisplay);
    }
    m_endClosed = new QWidget;
    {
        auto* l = new QHBoxLayout(m_endClosed);
        l->setContentsMargins(0, 0, 0, 0);
        eContractEnd = readOnlyEdit(90, Qt::AlignLeft);
        eActualTerm = readOnlyEdit(45);
        l->addWidget(new QLabel(QStringLiteral("Приключен")));
        l->addWidget(eContractEnd);
        l->addWidget(new QLabel(QStringLiteral("Изминали")));
        l->addWidget(eActualTerm);
        l->addWidget(new QLabel(QStringLiteral("дни")));
    }
    termRow->addWidget(m_endOpen);
    termRow->addWidget(m_endClosed);
    termRow->addStretch();
    right->addLayout(termRow, r, 1, 1, 5);
    ++r;
    eOwnAfter = new QLineEdit;
    eOwnAfter->setFixedWidth(60);
    bindNumber(eOwnAfter, QStringLiteral("OWN_AFTER_DAYS"), QStringLiteral("Става собств. след"), -1);
    right->addWidget(caption(QStringLiteral("Собств. след")), r, 0);
    auto* ownRow = new QHBoxLayout;
    ownRow->addWidget(eOwnAfter);
    ownRow->addWidget(new QLabel(QStringLiteral("дни")));
    ownRow->addStretch();
    right->addLayout(ownRow, r, 1, 1, 3);
    ++r;
    eLoan = new QLineEdit;
    eLoan->setObjectName(QStringLiteral("eLoan"));
    eLoan->setToolTip(QStringLiteral("Главница по договор"));
    eLoan->setFixedWidth(100);
    QFont bf = eLoan->font();
    bf.setBold(true);
    eLoan->setFont(bf);
    bindNumber(eLoan, QStringLiteral("LOAN"), QStringLiteral("Сума"), 2);
    right->addWidget(caption(QStringLiteral("Сума")), r, 0);
    right->addWidget(eLoan, r, 1);
    // every amount with its currency: a loan paid out in leva stays leva beside a euro principal
    lblLoanUnit = new QLabel(CurrencySymbol());
    lblLoanUnit->setObjectName(QStringLiteral("lblLoanUnit"));
    lblLoanUnit->setFixedWidth(18);
    right->addWidget(lblLoanUnit, r, 2);
    m_activeRow = new QWidget;
    {
        auto* l = new QHBoxLayout(m_activeRow);
        l->setContentsMargins(0, 0, 0, 0);
        eActiveAmount = new QLineEdit;
        eActiveAmount->setFixedWidth(100);
        bindNumber(eActiveAmount, QStringLiteral("ACTIVE_AMOUNT"), QStringLiteral("Активна сума"), 2);
        lblActiveUnit = new QLabel(CurrencySymbol());
        lblActiveUnit->setObjectName(QStringLiteral("lblActiveUnit"));
        l->addWidget(new QLabel(QStringLiteral("Активна сума")));
        l->addWidget(eActiveAmount);
        l->addWidget(lblActiveUnit);
        l->addStretch();
    }
    right->addWidget(m_activeRow, r, 3, 1, 3);
    lblCurrencyNote = new QLabel;
    lblCurrencyNote->setObjectName(QStringLiteral("lblCurrencyNote"));
    lblCurrencyNote->setStyleSheet(QStringLiteral("color: #a00000"));
    lblCurrencyNote->hide();
    right->addWidget(lblCurrencyNote, r, 6, 1, 3);
    ++r;

    // Charge rows: caption, rate, unit, way, charge, minimum and mark.
    right->addWidget(new QLabel(QString()), r, 0);
    const char* const rowCaps[4][3] = {{"Лихва", "Лихва бруто", "Мин. лихва"},
                                       {"Такса", "Такса бруто", "Мин. такса"},
                                       {"Такса управление", "Такса бруто", "Мин. такса"},
                                       {"Такса просрочие", "Нак.лихва бруто", "дни"}};
    const char* const rateLabels[4] = {"Лихва", "Такса", "Такса управление", "Такса просрочие"};
    const char* const minHints[3] = {"Минимална платима лихва по договора.", "Минимална платима такса по договора.",
                                     "Минимална платима такса за управление на залога по договора."};
    for (int k = 0; k < 4; ++k) {
        QList<QWidget*> row;
        auto* cap = caption(QString::fromUtf8(rowCaps[k][0]));
        eRate[size_t(k)] = new QLineEdit;
        eRate[size_t(k)]->setObjectName(QStringLiteral("eRate%1").arg(k + 1));
        eRate[size_t(k)]->setFixedWidth(70);
        bindNumber(eRate[size_t(k)], QLatin1String(kRateFields[k]), QString::fromUtf8(rateLabels[k]), 3);
        lblUnit[size_t(k)] = new QLabel(QStringLiteral("%"));
        lblUnit[size_t(k)]->setFixedWidth(18);
        cbWay[size_t(k)] = new QComboBox;
        cbWay[size_t(k)]->setObjectName(QStringLiteral("cbWay%1").arg(k + 1));
        for (int w = -1; w <= 5; ++w) cbWay[size_t(k)]->addItem(ChargeTypeBoxText(w), w);
        // the box as wide as the usual ways; its list shows the longest whole
        cbWay[size_t(k)]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cbWay[size_t(k)]->setMinimumContentsLength(20);
        cbWay[size_t(k)]->view()->setMinimumWidth(cbWay[size_t(k)]->view()->sizeHintForColumn(0) + 24);
        BindField(cbWay[size_t(k)], QLatin1String(kWayFields[k]), QStringLiteral("Начисляване"));
        const QString wayField = QLatin1String(kWayFields[k]);
        connect(cbWay[size_t(k)], &QComboBox::activated, this, [this, wayField] { fieldChanged(wayField); });
        auto* sumCap = caption(QString::fromUtf8(rowCaps[k][1]));
        eChargeSum[size_t(k)] = readOnlyEdit(80);
        eChargeSum[size_t(k)]->setObjectName(QStringLiteral("eChargeSum%1").arg(k + 1));
        auto* minCap = caption(QString::fromUtf8(rowCaps[k][2]));
        row << cap << eRate[size_t(k)] << lblUnit[size_t(k)] << cbWay[size_t(k)] << sumCap << eChargeSum[size_t(k)] << minCap;
        right->addWidget(cap, r, 0);
        right->addWidget(eRate[size_t(k)], r, 1);
        right->addWidget(lblUnit[size_t(k)], r, 2);
        right->addWidget(cbWay[size_t(k)], r, 3);
        right->addWidget(sumCap, r, 4);
        right->addWidget(eChargeSum[size_t(k)], r, 5);
        right->addWidget(minCap, r, 6);
        if (k < 3) {
            eMinimum[size_t(k)] = readOnlyEdit(70);
            eMinimum[size_t(k)]->setToolTip(QString::fromUtf8(minHints[k]));
            BindField(nullptr, QLatin1String(kMinFields[k]), QString::fromUtf8(rowCaps[k][2]));
            lblMinApplied[size_t(k)] = new QLabel(QStringLiteral("="));
            lblMinApplied[size_t(k)]->setToolTip(QStringLiteral("Минималната лихва е приложена!"));
            lblMinApplied[size_t(k)]->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
            lblMinApplied[size_t(k)]->setFixedWidth(12);
            right->addWidget(eMinimum[size_t(k)], r, 7);
            right->addWidget(lblMinApplied[size_t(k)], r, 8);
            row << eMinimum[size_t(k)] << lblMinApplied[size_t(k)];
        } else {
            ePenaltyDays = readOnlyEdit(70);
            ePenaltyDays->setToolTip(QStringLiteral("Брой дни просрочка"));
            right->addWidget(ePenaltyDays, r, 7);
            row << ePenaltyDays;
        }
        if (k == 2) m_slot3 = row;
        if (k == 3) m_slot4 = row;
        ++r;
    }
    eSumAll = readOnlyEdit(90);
    eSumAll->setObjectName(QStringLiteral("eSumAll"));
    eSumAll->setToolTip(QStringLiteral("Обща дължима сума по договора."));
    eSumAll->setFont(bf);
    ePeriods = readOnlyEdit(45);
    // what the contract owes in all (with the overdue fee), not the price the goods are asked at on a default ("Търсена сума:")
    right->addWidget(caption(QStringLiteral("Общо дължимо")), r, 4);
    right->addWidget(eSumAll, r, 5);
    right->addWidget(caption(QStringLiteral("Периоди")), r, 6);
    right->addWidget(ePeriods, r, 7);
    ++r;
    right->setRowStretch(r, 1);
    ++r;
    // the pledge's state and storage under the money, where the column has room
    right->addLayout(statusRow, r, 0, 1, 10);
    right->setVerticalSpacing(4);
    right->setColumnStretch(9, 1);
    h->addLayout(right, 4);
    return tsSubject;
}

// ------------------------------------------------------------------ items

bool TfrmEditContract::AddItem(const QString& description, double value)
{
    if (!m_subjectEnabled || field(QStringLiteral("ITEM_TYPE")).toInt() != 10 || description.trimmed().isEmpty()) return false;
    try {
        if (!qContractItems->isOpen()) qContractItems->open();
        qContractItems->append();
        qContractItems->setField(QStringLiteral("DESCRIPTION"), description.trimmed());
        qContractItems->setField(QStringLiteral("ITEM_VALUE"), value);
        qContractItems->post();
    } catch (const std::exception&) {
        // A row that cannot be stored is dropped without a word.
        qContractItems->cancel();
        return false;
    }
    itemsChanged();
    return true;
}

bool TfrmEditContract::UpdateItem(const QString& description, double value)
{
    if (!m_subjectEnabled || qContractItems->isEmpty() || description.trimmed().isEmpty()) return false;
    const QModelIndex cur = gridItems->currentIndex();
    if (!cur.isValid()) return false;
    qContractItems->setCurrentIndex(cur.row());
    try {
        qContractItems->edit();
        qContractItems->setField(QStringLiteral("DESCRIPTION"), description.trimmed());
        qContractItems->setField(QStringLiteral("ITEM_VALUE"), value);
        qContractItems->post();
    } catch (const std::exception& e) {
        qContractItems->cancel();
        ShowErrorMessage(e);
        return false;
    }
    itemsChanged();
    return true;
}

bool TfrmEditContract::RemoveItem()
{
    if (!m_subjectEnabled || qContractItems->isEmpty()) return false;
    const QModelIndex cur = gridItems->currentIndex();
    if (cur.isValid()) qContractItems->setCurrentIndex(cur.row());
    qContractItems->remove();
    itemsChanged();
    return true;
}

void TfrmEditContract::itemsChanged()
{
    double total = 0;
    QStringList texts;
    for (int i = 0; i < qContractItems->recordCount(); ++i) {
        const QVariantList& row = qContractItems->rowAt(i);
        total += roundx(2, row.value(qContractItems->fieldIndex(QStringLiteral("ITEM_VALUE"))).toDouble());
        texts << row.value(qContractItems->fieldIndex(QStringLiteral("DESCRIPTION"))).toString();
    }
    total = roundx(2, total);
    const QVariant loan = field(QStringLiteral("LOAN"));
    const bool loanChanges = total > 0 && (loan.isNull() || !SameMoney(total, loan.toDouble()));
    m_updating = true;
    if (loanChanges) setField(QStringLiteral("LOAN"), total);
    setField(QStringLiteral("ITEM_DESCRIPTION"), texts.join(QStringLiteral("; ")));
    m_updating = false;
    ShowFields();
    if (loanChanges) fieldChanged(QStringLiteral("LOAN"));
    else updateActions();
}

// ------------------------------------------------------------------ templates and brands

void TfrmEditContract::showTemplatesMenu(int category, QToolButton* button)
{
    QMenu* menu = button->menu();
    menu->clear();
    const auto rows = m_dm->SelectRows(QStringLiteral("select ID, NAME from GOODS_TEMPLATES where ITEM_CATEGORY = :CAT order by NAME"),
                                       {{QStringLiteral("CAT"), category}});
    if (rows.isEmpty()) {
        menu->addAction(QStringLiteral("няма въведени"))->setEnabled(false);
        return;
    }
    for (const QVariantList& r : rows) {
        const int id = r.value(0).toInt();
        menu->addAction(r.value(1).toString(), this, [this, id] { ApplyTemplate(id); });
    }
}

void TfrmEditContract::ApplyTemplate(int templateId)
{
    const QVariantList r = m_dm->SelectValues(QStringLiteral("select ITEM_DESCRIPTION, OWN_DAYS, BRAND_ID from GOODS_TEMPLATES where ID = :ID"),
                                              {{QStringLiteral("ID"), templateId}});
    if (r.isEmpty()) return;
    QString text = r.value(0).toString();
    const int p = int(text.indexOf(QStringLiteral("{pos}"))) + 1;
    if (p > 0) text.remove(p - 1, 5);
    QTextCursor cur = mDescription->textCursor();
    const int old = cur.selectionStart();
    cur.insertText(text);   // the memo writes ITEM_DESCRIPTION itself
    cur.setPosition(std::max(0, old + p - 1));
    mDescription->setTextCursor(cur);
    setField(QStringLiteral("ITEM_DESCRIPTION"), mDescription->toPlainText());
    setField(QStringLiteral("OWN_AFTER_DAYS"), r.value(1).isNull() ? 0 : r.value(1).toInt());
    setField(QStringLiteral("ITEM_BRAND"), r.value(2).isNull() ? QVariant() : QVariant(r.value(2).toInt()));
    recordChanged();
}

void TfrmEditContract::brandLeft()
{
    if (m_updating || !DataSet()) return;
    const QString text = cbBrand->currentText().trimmed();
    const int i = cbBrand->findText(text, Qt::MatchFixedString);
    if (text.isEmpty()) {
        setField(QStringLiteral("ITEM_BRAND"), QVariant());
        return;
    }
    if (i > 0) {
        setField(QStringLiteral("ITEM_BRAND"), cbBrand->itemData(i));
        return;
    }
    if (ShowMessageBox(QStringLiteral("Въведената марка не е описана в базата данни.\r\nЖелаете ли да я добавите?"),
                       mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    const int id = m_dm->AddBrand(text);
    m_updating = true;
    cbBrand->clear();
    cbBrand->addItem(QString(), QVariant());
    for (const QVariantList& r : m_dm->SelectRows(QStringLiteral("select ID, NAME from BRANDS order by NAME")))
        cbBrand->addItem(r.value(1).toString(), r.value(0));
    cbBrand->setCurrentIndex(std::max(0, cbBrand->findData(id)));
    m_updating = false;
    setField(QStringLiteral("ITEM_BRAND"), id);
}
