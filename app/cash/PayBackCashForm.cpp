#include "cash/PayBackCashForm.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "data/EuroViews.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

std::function<int(TfrmEditCash&)> TfrmPayBackCash::ExecHook = [](TfrmEditCash& dlg) { return dlg.exec(); };

TfrmPayBackCash::TfrmPayBackCash(Tdm* dm, TDataSet* cash, std::function<void()> alongside, QWidget* parent)
    : TfrmEditCash(dm, cash, parent), m_alongside(std::move(alongside))
{
    setObjectName(QStringLiteral("frmPayBackCash"));
    setWindowTitle(QStringLiteral("Изплащане на разлика"));
    eAmount->setReadOnly(true);
    eNotes->setReadOnly(true);
}

int TfrmPayBackCash::Execute(Tdm* dm, TDataSet* cash, std::function<void()> alongside, QWidget* parent)
{
    TfrmPayBackCash dlg(dm, cash, std::move(alongside), parent);
    return ExecHook(dlg);
}

bool TfrmPayBackCash::ValidateFields()
{
    if (!TfrmEditCash::ValidateFields()) return false;
    // the difference is an amount of the shop's currency: a day kept in leva would read it as leva
    if (IsLevaDayOfEuroShop(DataSet()->field(QStringLiteral("THE_DAY")).toDate())) {
        eDay->setFocus();
        ShowMessageBox(QStringLiteral("Изплащането е в %1: датата му не може да е преди деня на преминаване към %1 (%2).")
                           .arg(CurrencyWordOf(CURRENCY_EURO), FormatDate(EuroSince())),
                       mtError, mbOK);
        return false;
    }
    return true;
}

void TfrmPayBackCash::WriteRecord()
{
    TfrmEditCash::WriteRecord();   // the movement and the start balances after its day
    m_alongside();
}
