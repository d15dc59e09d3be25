// The contract window's payments and other pages.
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

QWidget* TfrmEditContract::buildPaymentsPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;

    auto view = [this](int width, std::function<QString()> fn) {
        QLineEdit* e = readOnlyEdit(width);
        m_views.push_back({e, std::move(fn)});
        return e;
    };
    auto money = [this](const char* name) {
        return [this, name] {
            const QVariant v = field(QLatin1String(name));
            return v.isNull() ? QString() : FormatMoney(v.toDouble());
        };
    };
    auto date = [this](const char* name) {
        return [this, name] { return FormatDate(field(QLatin1String(name)).toDate()); };
    };

    // two rows of values above the two lists, which stand side by side so
    // that each gets the page's whole height
    v->setContentsMargins(6, 4, 6, 4);
    v->setSpacing(4);
    auto* gbFirst = new QGroupBox(QStringLiteral(" Първоначална Сделка "));
    {
        auto* g = new QGridLayout(gbFirst);
        g->setContentsMargins(6, 2, 6, 4);
        g->setVerticalSpacing(3);
        g->addWidget(caption(QStringLiteral("Дата на сделка")), 0, 0);
        g->addWidget(view(90, date("CONTRACT_DATE")), 0, 1);
        g->addWidget(caption(QStringLiteral("Главница")), 1, 0);
        g->addWidget(view(90, money("LOAN")), 1, 1);
    }
    top->addWidget(gbFirst);
    auto* gbCurrent = new QGroupBox(QStringLiteral(" Текущи лихви и такси  "));
    {
        auto* g = new QGridLayout(gbCurrent);
        g->setContentsMargins(6, 2, 6, 4);
        g->setVerticalSpacing(3);
        g->addWidget(caption(QStringLiteral("Акт. дата")), 0, 0);
        g->addWidget(view(90, date("ACTIVE_AMOUNT_DATE")), 0, 1);
        g->addWidget(caption(QStringLiteral("Акт. главница")), 0, 2);
        g->addWidget(view(90, money("ACTIVE_AMOUNT")), 0, 3);
        g->addWidget(caption(QStringLiteral("Акт. период")), 0, 4);
        auto* d = new QHBoxLayout;
        d->addWidget(view(50, [this] { return m_interestDays; }));
        d->addWidget(new QLabel(QStringLiteral("дни")));
        d->addStretch();
        g->addLayout(d, 0, 5);
        const char* const caps[4] = {"Лихви", "Такси", "Управление", "Просрочие"};
        for (int k = 0; k < 4; ++k) {
            g->addWidget(caption(QString::fromUtf8(caps[k])), 1, 2 * k);
            g->addWidget(view(80, [this, k] { return eChargeSum[size_t(k)]->text(); }), 1, 2 * k + 1);
        }
        g->setColumnStretch(8, 1);
    }
    top->addWidget(gbCurrent, 1);
    v->addLayout(top);

    auto makeGrid = [](TDataSet* ds, const QList<TDataSetModel::Column>& cols) {
        auto* grid = new QTableView;
        auto* m = new TDataSetModel(ds, grid);
        m->setColumns(cols);
        grid->setModel(m);
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->verticalHeader()->setDefaultSectionSize(22);
        grid->setMinimumHeight(90);
        // each column as wide as its title
        const QFontMetrics fm(grid->horizontalHeader()->font());
        for (int i = 0; i < cols.size(); ++i) grid->setColumnWidth(i, std::max(80, fm.horizontalAdvance(cols[i].title) + 18));
        return grid;
    };
    using F = TDataSetModel::Format;
    auto* lists = new QHBoxLayout;
    auto* gbPay = new QGroupBox(QStringLiteral(" Частични плащания "));
    {
        auto* pv = new QVBoxLayout(gbPay);
        pv->setContentsMargins(4, 2, 4, 4);
        pv->addWidget(makeGrid(qContractPayments, {{QStringLiteral("LOAN_DATE"), QStringLiteral("по Заем от Дата"), F::Date},
                                                   {QStringLiteral("LOAN_AMOUNT"), QStringLiteral("Заем сума"), F::Money},
                                                   {QStringLiteral("PAYMENT_DATE"), QStringLiteral("Платено на Дата"), F::Date},
                                                   {QStringLiteral("PAYMENT_LOAN"), QStringLiteral("Платено Главница"), F::Money},
                                                   {QStringLiteral("PAYMENT_INTEREST"), QStringLiteral("Платено Л. и Т."), F::Money},
                                                   {QStringLiteral("PAYMENT_PREPAY"), QStringLiteral("Предплатено"), F::Money}}));
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Платено главн.")));
        row->addWidget(view(90, money("PAID_BEFORE_TERM")));
        row->addWidget(new QLabel(QStringLiteral("Платено Лихви")));
        row->addWidget(view(90, money("PAY_BEFORE_TERM_INTEREST")));
        row->addWidget(new QLabel(QStringLiteral("Дата посл. пл.")));
        lblLastPaid = new QLabel;
        lblLastPaid->setTextFormat(Qt::PlainText);
        lblLastPaid->setMinimumWidth(80);
        row->addWidget(lblLastPaid);
        row->addStretch();
        pv->addLayout(row);
    }
    lists->addWidget(gbPay, 6);
    auto* gbAdd = new QGroupBox(QStringLiteral(" Допълнително дадени суми към заема  "));
    {
        auto* av = new QVBoxLayout(gbAdd);
        av->setContentsMargins(4, 2, 4, 4);
        av->addWidget(makeGrid(qContractAddons, {{QStringLiteral("LOAN_DATE"), QStringLiteral("по Заем от Дата"), F::Date},
                                                 {QStringLiteral("LOAN_AMOUNT"), QStringLiteral("Заем сума"), F::Money},
                                                 {QStringLiteral("PAYMENT_DATE"), QStringLiteral("Додадено на Дата"), F::Date},
                                                 {QStringLiteral("PAYMENT_LOAN"), QStringLiteral("Додадено Сума"), F::Money},
                                                 {QStringLiteral("NEW_SUM"), QStringLiteral("Нова Сума"), F::Money}}));
    }
    lists->addWidget(gbAdd, 5);
    v->addLayout(lists, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Ост. лихви и такси")));
    bottom->addWidget(view(90, money("OVERDUE_INTEREST")));
    bottom->addWidget(new QLabel(QStringLiteral("Общо дължимо по сделката")));
    bottom->addWidget(view(90, [this] { return m_ownSalePrice; }));
    bottom->addWidget(new QLabel(QStringLiteral("Надвнесени лихви и такси")));
    bottom->addWidget(view(90, money("OVERPAID_INTEREST")));
    bottom->addStretch();
    v->addLayout(bottom);
    return page;
}

QWidget* TfrmEditContract::buildOtherPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* transfer = new QPlainTextEdit;
    transfer->setTabChangesFocus(true);
    BindField(transfer, QStringLiteral("TRANSFER_NOTES"), QStringLiteral("Данни за прехвърлени права по заложния билет"));
    auto* cont = new QPlainTextEdit;
    cont->setTabChangesFocus(true);
    BindField(cont, QStringLiteral("CONTINUATION_NOTES"),
              QStringLiteral("Данни за удължаване срока на заложния билет и  условия, при които е удължен"));
    v->addWidget(new QLabel(QStringLiteral("Данни за прехвърлени права по заложния билет")));
    v->addWidget(transfer);
    v->addWidget(new QLabel(QStringLiteral("Данни за удължаване срока на заложния билет и  условия, при които е удължен")));
    v->addWidget(cont);
    return page;
}
