#include "ReportWindows.h"
#include "db/DataSet.h"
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

void ReportWindows::ConvertLevaRows(TDataSet* ds, const QString& dateField, const QStringList& moneyFields)
{
    ds->setRowTransform([dateField, moneyFields](const TDataSet& d, QVariantList& row) {
        if (ShopCurrency() != CURRENCY_EURO || !EuroSince().isValid()) return;
        const QVariant when = row.value(d.fieldIndex(dateField));
        const QDate day = when.typeId() == QMetaType::QDateTime ? when.toDateTime().date() : when.toDate();
        if (!IsLevaDayOfEuroShop(day)) return;
        for (const QString& spec : moneyFields) {
            const int i = d.fieldIndex(spec.section(u'|', 0, 0));
            if (i < 0 || i >= row.size() || row[i].isNull()) continue;
            if (spec.contains(u'|')) {
                const int way = row.value(d.fieldIndex(spec.section(u'|', 1, 1))).toInt();
                if (way != -1 && way != 4 && way != 5) continue;
            }
            row[i] = LevaToEuro(row[i].toDouble());
        }
    });
}
