#include "ReportWindows.h"
#include "AppGlobals.h"
#include "RepCashFlow.h"
#include "RepDailyContracts.h"
#include "RepDayCash.h"
#include "RepGoods.h"

#include <QDateTime>

namespace ReportWindows {

QString MoneyThousands(const QVariant& v)
{
    if (v.isNull()) return QString();
    QString s = QString::asprintf("%.2f", v.toDouble());
    const int dot = int(s.indexOf(u'.'));
    const int firstDigit = s.startsWith(u'-') ? 1 : 0;
    for (int i = dot - 3; i > firstDigit; i -= 3) s.insert(i, u' ');
    return s;
}

QString Rate3(const QVariant& v) { return v.isNull() ? QString() : QString::asprintf("%.3f", v.toDouble()); }

QString TimeHnn(const QVariant& v)
{
    if (v.isNull()) return QString();
    const QTime t = v.typeId() == QMetaType::QTime ? v.toTime() : v.toDateTime().time();
    return t.isValid() ? t.toString(QStringLiteral("h:mm")) : QString();
}

QString WithSymbol(const QString& title) { return title + QStringLiteral(" (") + CurrencySymbol() + u')'; }

template <class T>
static std::function<TfrmBaseGridReport*(Tdm*, QWidget*)> maker()
{
    return [](Tdm* dm, QWidget* parent) -> TfrmBaseGridReport* { return new T(dm, parent); };
}

const QList<TReportInfo>& Reports()
{
    static const QList<TReportInfo> list = {
        {QStringLiteral("TfrmRepDayCash"), QStringLiteral("Обща Справка"), QStringLiteral("actnDayReport"), 13, maker<TfrmRepDayCash>()},
        {QStringLiteral("TfrmRepDailyContracts"), QStringLiteral("Дневен Регистър"), QStringLiteral("actnDailyRegister"), 44,
         maker<TfrmRepDailyContracts>()},
        {QStringLiteral("TfrmRepDayCashFlow"), QStringLiteral("Обща Справка"), QStringLiteral("actnDayFlow"), 27,
         maker<TfrmRepDayCashFlow>()},
        {QStringLiteral("TfrmRepDayCashShift"), QStringLiteral("Обща Справка"), QStringLiteral("actnShiftFlow"), 28,
         maker<TfrmRepDayCashShift>()},
        {QStringLiteral("TfrmRepCashFlow"), QStringLiteral("Парични операции по документи"), QStringLiteral("actnDocFlow"), 14,
         maker<TfrmRepCashFlow>()},
        {QStringLiteral("TfrmRepCash"), QStringLiteral("Операции с касата за период"), QStringLiteral("actnCashOpsReport"), 19,
         maker<TfrmRepCash>()},
        {QStringLiteral("TfrmRepGoods"), QStringLiteral("Продадени придобити стоки"), QStringLiteral("actnSoldGoods"), 21,
         maker<TfrmRepGoods>()},
        {QStringLiteral("TfrmRepGoods2"), QStringLiteral("Придобити стоки на Склад"), QStringLiteral("actnStoredGoods"), 21,
         maker<TfrmRepGoods2>()},
        {QStringLiteral("TfrmRepGoods3"), QStringLiteral("Стоки по активни договори"), QStringLiteral("actnActiveGoods"), 21,
         maker<TfrmRepGoods3>()},
        {QStringLiteral("TfrmRepShifts"), QStringLiteral("Справка Работни Смени"), QStringLiteral("actnShiftsReport"), 22,
         maker<TfrmRepShifts>()},
        {QStringLiteral("TfrmRepExpenses"), QStringLiteral("Справка Разходи"), QStringLiteral("actnExpensesReport"), 19,
         maker<TfrmRepExpenses>()},
        {QStringLiteral("TfrmRepUnpaid"), QStringLiteral("Просрочени заеми"), QStringLiteral("actnOverdue"), 15,
         maker<TfrmRepUnpaid>()},
    };
    return list;
}

const TReportInfo* FindReport(const QString& className)
{
    for (const TReportInfo& r : Reports())
        if (r.className == className) return &r;
    return nullptr;
}

} // namespace ReportWindows
