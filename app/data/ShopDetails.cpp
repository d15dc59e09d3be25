#include "data/ShopDetails.h"

#include "BaseDM.h"
#include "XMLSettings.h"

namespace ShopDetails {

namespace {
struct Pair { const char* setting; const char* config; };
const Pair kPairs[] = {
    {"clientinfo\\company", kCompany},
    {"clientinfo\\city", kCity},
    {"clientinfo\\address", kAddress},
    {"clientinfo\\site", kSite},
    // the invoices' fallbacks of an older version: the database has keys of its own for them
    {"clientinfo\\vat_num", "VATNUM"},
    {"clientinfo\\bulstat", "BULSTAT"},
};
} // namespace

QString ConfigKeyFor(const QString& settingsKey)
{
    for (const Pair& p : kPairs)
        if (settingsKey.compare(QLatin1String(p.setting), Qt::CaseInsensitive) == 0) return QString::fromLatin1(p.config);
    return QString();
}

int MoveFromSettingsFile(TBaseDM& dm, TXMLSettings* settings)
{
    if (!settings) return 0;
    QList<QPair<QString, QString>> moves;
    for (const Pair& p : kPairs) {
        const QString key = QString::fromLatin1(p.setting);
        const QString local = settings->ReadString(key, QString()).trimmed();
        if (local.isEmpty()) continue;
        if (!dm.ReadConfig(QString::fromLatin1(p.config), QString()).trimmed().isEmpty()) continue;
        moves.append({QString::fromLatin1(p.config), local});
    }
    if (moves.isEmpty()) return 0;
    TUnitOfWork unit(dm.IBTransaction);
    for (const auto& [name, value] : moves) dm.WriteConfig(name, value);
    unit.commit();
    return int(moves.size());
}

bool IsHeadOffice(TBaseDM& dm)
{
    if (dm.ReadConfig(QString::fromLatin1(kHeadOfficeKey), QString()).trimmed() == QLatin1String("1")) return true;
    return dm.RowExists(QStringLiteral("select 1 from BRANCHES"));
}

QString BranchCodeProblem(const QString& text)
{
    const QString t = text.trimmed();
    bool digits = !t.isEmpty() && t.size() <= 9;
    for (QChar c : t) digits = digits && c >= u'0' && c <= u'9';
    if (!digits || t.toInt() < 1)
        return QStringLiteral("Кодът на обект е цяло число от 1 нагоре (например 7).");
    if (t.startsWith(u'0'))
        return QStringLiteral("Кодът на обект се пише без водещи нули: \"%1\", а не \"%2\".").arg(QString::number(t.toInt()), t);
    return QString();
}

} // namespace ShopDetails
