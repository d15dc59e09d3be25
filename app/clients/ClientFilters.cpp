#include "ClientFilters.h"
#include "grid/FilterBuilder.h"
#include "money/Words.h"

namespace Clients {

void AddClientFilters(TFilterBuilder& f, const QString& alias, const QString& nameWords, const QString& egn,
                      const QString& address)
{
    const TWords words(nameWords);
    for (int i = 0; i < words.Count(); ++i) {
        const QString p = QStringLiteral("W%1").arg(i + 1);
        f.Add(QStringLiteral("(upper(%2.FIRST_NAME collate WIN1251) like :%1 escape '\\' or "
                             "upper(%2.MIDDLE_NAME collate WIN1251) like :%1 escape '\\' or "
                             "upper(%2.LAST_NAME collate WIN1251) like :%1 escape '\\')")
                  .arg(p, alias),
              {{p, QStringLiteral("%") + EscapeLike(words[i].toUpper()) + QStringLiteral("%")}});
    }
    if (!egn.isEmpty()) f.Add(alias + QStringLiteral(".EGN = :EGN"), {{QStringLiteral("EGN"), egn}});
    if (!address.isEmpty())
        f.Add(QStringLiteral("upper(%1.ADDRESS collate WIN1251) like :ADDR escape '\\'").arg(alias),
              {{QStringLiteral("ADDR"), QStringLiteral("%") + EscapeLike(address.toUpper()) + QStringLiteral("%")}});
}

} // namespace Clients
