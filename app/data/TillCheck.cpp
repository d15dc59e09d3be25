#include "data/TillCheck.h"

#include "AppGlobals.h"
#include "data/DM.h"
#include "data/CashBook.h"
#include "ui/MessageForm.h"

#include <cmath>

namespace TillCheck {

namespace {
long long stotinki(double v) { return std::llround(v * 100); }
} // namespace

QString ShortQuestion(double till, double payout)
{
    if (stotinki(payout) <= 0 || stotinki(till) - stotinki(payout) >= 0) return QString();
    return QStringLiteral("Няма достатъчна наличност в касата за това плащане!\r\n"
                          "Наличност: %1, плащане: %2.\r\nЖелаете ли да продължите?")
        .arg(MoneyWithSymbol(till), MoneyWithSymbol(payout));
}

double TillNow(Tdm& dm) { return CashBook::DayBalance(dm, QDate::currentDate()).end; }

bool ConfirmPayout(Tdm& dm, double payout)
{
    if (stotinki(payout) <= 0) return true;
    const QString q = ShortQuestion(TillNow(dm), payout);
    return q.isEmpty() || ShowMessageBox(q, mtWarning, mbYes | mbNo) == mrYes;
}

} // namespace TillCheck
