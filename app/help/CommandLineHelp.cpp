#include "help/CommandLineHelp.h"

#include "KorvinaVersion.h"
#include "reports/windows/ReportWindows.h"

#include <QHash>
#include <QStringList>

QString TCommandLineTranslator::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (qstrcmp(context, "QCommandLineParser") != 0) return QString();
    static const QHash<QByteArray, QString> words = {
        {"Usage: %1", QStringLiteral("Използване: %1")},
        {"[options]", QStringLiteral("[опции]")},
        {"Options:", QStringLiteral("Опции:")},
        {"Arguments:", QStringLiteral("Аргументи:")},
    };
    return words.value(QByteArray(sourceText));
}

namespace CommandLineHelp {

QString HelpOptionText() { return QStringLiteral("Показва тази помощ и излиза."); }
QString VersionOptionText() { return QStringLiteral("Показва версията на програмата и излиза."); }
QString VersionLine() { return QStringLiteral("korvina ") + QStringLiteral(KORVINA_VERSION); }

QString ReportTitle(const QString& className)
{
    // the entries of the menu "Справки": three windows share the caption "Обща Справка"
    static const QHash<QString, QString> menu = {
        {QStringLiteral("TfrmRepDayCash"), QStringLiteral("Обща Справка")},
        {QStringLiteral("TfrmRepDailyContracts"), QStringLiteral("Дневен Регистър")},
        {QStringLiteral("TfrmRepDayCashFlow"), QStringLiteral("Дневна справка")},
        {QStringLiteral("TfrmRepDayCashShift"), QStringLiteral("Дневна справка за работна смяна")},
        {QStringLiteral("TfrmRepCashFlow"), QStringLiteral("Парични операции по документи")},
        {QStringLiteral("TfrmRepCash"), QStringLiteral("Операции с касата за период")},
        {QStringLiteral("TfrmRepGoods"), QStringLiteral("Продадени придобити стоки")},
        {QStringLiteral("TfrmRepGoods2"), QStringLiteral("Придобити стоки на склад")},
        {QStringLiteral("TfrmRepGoods3"), QStringLiteral("Стоки по активни договори")},
        {QStringLiteral("TfrmRepShifts"), QStringLiteral("Справка Работни Смени")},
        {QStringLiteral("TfrmRepExpenses"), QStringLiteral("Справка Разходи")},
        {QStringLiteral("TfrmRepUnpaid"), QStringLiteral("Просрочени заеми")},
    };
    if (const auto it = menu.constFind(className); it != menu.constEnd()) return *it;
    const ReportWindows::TReportInfo* info = ReportWindows::FindReport(className);
    return info ? info->caption : QString();
}

QString Epilogue()
{
    QStringList lines;
    lines << QString() << QStringLiteral("Справки за --report KEY (--from и --to като дд.ММ.гггг, --pdf OUT или --csv OUT):");
    for (const auto& r : ReportWindows::Reports())
        lines << QStringLiteral("  %1%2").arg(r.className, -24).arg(ReportTitle(r.className));
    lines << QString() << QStringLiteral("Изходни статуси:")
          << QStringLiteral("  0    успех; също --help, --version и край по сигнал")
          << QStringLiteral("  1    стартът е отказан или командата не успя: друга програма работи с")
          << QStringLiteral("       папката, повреден файл с настройки, липсва база данни за команда без")
          << QStringLiteral("       прозорци, неуспешен архив, възстановяване, нова парола, експорт или")
          << QStringLiteral("       внасяне на файл от обект, невалидна опция")
          << QStringLiteral("  2    --report: непозната справка, невалидни дати, изходен файл липсва или")
          << QStringLiteral("       не може да бъде записан, справката не бе изпълнена;")
          << QStringLiteral("       --print-document: файлът със стойности не може да бъде прочетен")
          << QStringLiteral("  3    --print-document: непознат документ или документът не бе съставен")
          << QStringLiteral("  4    --print-document: PDF файлът не бе записан")
          << QStringLiteral("  128+N  базата данни не отговори навреме след сигнал N")
          << QString() << QStringLiteral("Пример: crontab на централата (в 01:30 внася файловете на обектите, в 02:00")
          << QStringLiteral("отпечатва общата справка за вчерашния ден, в 03:00 прави архив):")
          << QStringLiteral("  30 1 * * *  for f in /srv/obekti/*.texp; do korvina --data-dir /srv/korvina "
                            "--import-branch \"$f\" && mv \"$f\" /srv/obekti/vneseni/; done")
          << QStringLiteral("  0 2 * * *   d=$(date -d yesterday +\\%d.\\%m.\\%Y); korvina --data-dir /srv/korvina "
                            "--report TfrmRepDayCash --from $d --to $d --pdf /srv/otcheti/den-$d.pdf")
          << QStringLiteral("  0 3 * * *   korvina --data-dir /srv/korvina --backup")
          << QString() << QStringLiteral("Подробно: man korvina.");
    return lines.join(u'\n') + u'\n';
}

} // namespace CommandLineHelp
