#include "contracts/BlankContract.h"

#include "AmountInWords.h"
#include "AppGlobals.h"
#include "money/ChargeRules.h"

// The pattern is three characters and is added whole, so the result can overshoot: width 5 asks
// for 10 characters and gets four repeats, 12 characters. A width of 0 gives an empty string.
QString DottedOrText(const QString& text, int width)
{
    if (!text.trimmed().isEmpty()) return text;
    QString out;
    while (out.size() < 2 * width) out += QStringLiteral(" . ");
    return out;
}

namespace {

// Minimum of slot k (0..2); the settings number their rules from 1, hence k + 1. A missing loan
// counts as 0, for which MinimumCharge gives 0.
double slotMinimum(const TBlankContract& b, int k, const TMinInterestSettings& minimums)
{
    if (!b.charges[k].rate || *b.charges[k].rate <= 0) return 0;
    const TMinimumRule r = ResolveMinimum(minimums, k + 1);
    return MinimumCharge(r.kind, r.value, b.LOAN.value_or(0));
}

QString money(const std::optional<double>& v)
{
    return v ? FormatMoney(*v) : QString();
}

}  // namespace

// Passes the term as the day count too, so the charge covers the full term: loan 1000, term 30,
// rate 5, way 0 and no minimum give 50.00. A term of 0 is charged as one day by Charge, which
// matters for way 4.
std::optional<double> BlankSlotCharge(const TBlankContract& b, int k, const TMinInterestSettings& minimums)
{
    const TBlankSlot& s = b.charges[k];
    if (!b.LOAN || !s.rate || !b.CONTRACT_TERM) return std::nullopt;
    const int term = *b.CONTRACT_TERM;
    return Charge(term, term, *b.LOAN, *s.rate, s.way, slotMinimum(b, k, minimums));
}

// Missing parts count as 0: loan 500 with amounts 25, 10 and an empty one gives 535.
std::optional<double> BlankTotal(const TBlankContract& b)
{
    double s = b.LOAN.value_or(0);
    for (const TBlankSlot& slot : b.charges) s += slot.amount.value_or(0);
    if (s > 0.001) return s;
    return std::nullopt;
}

std::optional<QDate> BlankEnd(const TBlankContract& b)
{
    if (!b.CONTRACT_TERM || !b.CONTRACT_TIME.isValid()) return std::nullopt;
    return b.CONTRACT_TIME.date().addDays(*b.CONTRACT_TERM);
}

TBoard BlankBoard(const TBlankContract& b, const TMinInterestSettings& minimums)
{
    TBoard out;
    const QString P = QStringLiteral("CONTRACT::");
    auto put = [&](const char* name, const QVariant& v) { out.append({P + QLatin1String(name), v}); };
    auto dotted = [&](const char* name, const QString& text, int w) { put(name, DottedOrText(text, w)); };
    dotted("CLIENT_NAME", b.CLIENT_NAME, 60);
    dotted("CLIENT_PHONE", b.CLIENT_PHONE, 12);
    dotted("CLIENT_EGN", b.CLIENT_EGN, 12);
    dotted("CLIENT_CITY", b.CLIENT_CITY, 15);
    dotted("CLIENT_LKNO", b.CLIENT_PASS_NO, 12);
    dotted("CLIENT_MVR_INST", b.CLIENT_PASS_ISSUER, 10);
    dotted("CLIENT_MVR_CITY", b.CLIENT_PASS_CITY, 10);
    dotted("CLIENT_LK_DATE", b.CLIENT_PASS_DATE ? FormatDate(*b.CLIENT_PASS_DATE) : QString(), 9);
    dotted("CLIENT_NOW", b.CONTRACT_TIME.isValid() ? FormatDateTime(b.CONTRACT_TIME) : QString(), 10);
    dotted("CONTR_TERM", b.CONTRACT_TERM ? QString::number(*b.CONTRACT_TERM) : QString(), 4);
    const auto end = BlankEnd(b);
    dotted("CONTR_END", end ? FormatDate(*end) : QString(), 10);
    dotted("ITEM_DESC", b.ITEM_DESCRIPTION, 100);
    dotted("LOAN", money(b.LOAN), 6);
    const char* minNames[] = {"MIN_INTEREST", "MIN_INTEREST2", "MIN_INTEREST3"};
    for (int k = 0; k < 3; ++k) put(minNames[k], FormatNumber(slotMinimum(b, k, minimums)));
    put("MIN_INTEREST4", FormatNumber(0));
    put("LOAN_SPELL", b.LOAN ? MoneyToWords(*b.LOAN, CurrencyWord()) : QString());
    const TBlankSlot& s1 = b.charges[0];
    if (s1.way == 4)
        dotted("INTEREST_SUM", s1.rate ? FormatNumber(*s1.rate) : QString(), 5);
    else
        put("INTEREST_SUM", s1.amount ? MoneyWithSymbol(*s1.amount) : QString());
    put("INTERESTSUM_SPELL", s1.amount ? MoneyToWords(*s1.amount, CurrencyWord()) : QString());
    const char* infoNames[] = {"INTEREST_INFO", "INTEREST2_INFO", "INTEREST3_INFO"};
    for (int k = 0; k < 3; ++k)
        put(infoNames[k], ChargeInfoText(b.charges[k].way, b.CONTRACT_TERM, b.charges[k].rate.value_or(0)));
    put("PENALTY_INFO", b.penalty.rate ? ChargeInfoText(b.penalty.way, b.CONTRACT_TERM, *b.penalty.rate) : QString());
    dotted("TOTAL", money(b.SUM_TOTAL), 6);
    put("TOTAL_SPELL", b.SUM_TOTAL ? MoneyToWords(*b.SUM_TOTAL, CurrencyWord()) : QString());
    dotted("CONTRACT_NO", b.CONTRACT_NO ? QString::number(*b.CONTRACT_NO) : QString(), 5);
    dotted("OWN_DAYS", b.OWN_AFTER_DAYS ? QString::number(*b.OWN_AFTER_DAYS) : QString(), 5);
    dotted("CLIENT_ADDRESS", b.CLIENT_ADDRESS, 60);
    dotted("CONTRACT_DATE", b.CONTRACT_TIME.isValid() ? FormatDate(b.CONTRACT_TIME.date()) : QString(), 12);
    put("TAXRATE", FormatMoney(b.charges[1].amount.value_or(0)));
    put("TAXRATE2", FormatMoney(b.charges[2].amount.value_or(0)));
    put("PENALTY", FormatMoney(b.penalty.rate.value_or(0)));
    put("PENALTY_TYPE", QString::number(b.penalty.way));
    dotted("ITEM_BRAND", b.ITEM_BRAND, 20);
    dotted("ITEM_MODEL", b.ITEM_MODEL, 20);
    dotted("ITEM_YEAR", b.ITEM_YEAR, 6);
    dotted("ITEM_SERNUM", b.ITEM_SERNUM, 15);
    dotted("AUTO_REGNO", b.AUTO_REGNO, 15);
    dotted("AUTO_CHASSIS", b.AUTO_CHASSISNO, 15);
    dotted("AUTO_MOTOR", b.AUTO_MOTORNO, 15);
    dotted("AUTO_LOAD", b.AUTO_LOAD, 15);
    dotted("AUTO_TIRES", b.AUTO_TIRES, 10);
    dotted("AUTO_MILEAGE", b.AUTO_MILEAGE, 8);
    dotted("ITEM_STATUS", b.ITEM_STATUS, 40);
    dotted("STORAGE_INFO", b.STORAGE_INFO, 60);
    put("ITEM_TYPE", QString::number(b.ITEM_TYPE));
    put("CLIENT_NOT_OWNER", QStringLiteral("0"));
    return out;
}
