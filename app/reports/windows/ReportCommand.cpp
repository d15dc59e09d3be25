#include "ReportCommand.h"
#include "data/DM.h"
#include "ReportWindows.h"
#include "grid/BaseGridReport.h"

#include <QDate>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

// Text in another form gives an invalid QDate, which CheckReportCommand turns into a refusal.
QDate parseDate(const QString& text) { return QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy")); }

int fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
    return 2;
}

} // namespace

// The first failed check decides the message, and a null string means that all of them passed.
QString CheckReportCommand(const QString& key, const QString& from, const QString& to, const QString& pdfOut,
                           const QString& csvOut)
{
    if (!ReportWindows::FindReport(key)) {
        QStringList keys;
        for (const auto& r : ReportWindows::Reports()) keys << r.className;
        return QStringLiteral("Непозната справка \"%1\". Справките са: %2.").arg(key, keys.join(QStringLiteral(", ")));
    }
    const QDate d1 = parseDate(from), d2 = parseDate(to);
    if (!d1.isValid()) return QStringLiteral("Невалидна начална дата \"%1\" (дд.ММ.гггг).").arg(from);
    if (!d2.isValid()) return QStringLiteral("Невалидна крайна дата \"%1\" (дд.ММ.гггг).").arg(to);
    if (d2 < d1) return QStringLiteral("Крайната дата е преди началната.");
    // The two sides are equal when both names are given and also when both are missing, so exactly
    // one output gets through.
    if (pdfOut.isEmpty() == csvOut.isEmpty()) return QStringLiteral("Посочете един изходен файл: --pdf или --csv.");
    const QString out = pdfOut.isEmpty() ? csvOut : pdfOut;
    // A bare file name resolves to the current directory. The folder must already exist, since
    // nothing here creates it.
    const QFileInfo dir(QFileInfo(out).absolutePath());
    if (!dir.isDir() || !dir.isWritable()) return QStringLiteral("Папката на файла \"%1\" не е достъпна за запис.").arg(out);
    return QString();
}

int RunReportCommand(Tdm& dm, const QString& key, const QString& from, const QString& to, const QString& pdfOut,
                     const QString& csvOut)
{
    const QString refusal = CheckReportCommand(key, from, to, pdfOut, csvOut);
    if (!refusal.isEmpty()) return fail(refusal);
    const ReportWindows::TReportInfo* info = ReportWindows::FindReport(key);
    try {
        // the window is made, filled and written without ever being shown
        std::unique_ptr<TfrmBaseGridReport> w(info->make(&dm, nullptr));
        w->SetPeriod(parseDate(from), parseDate(to));
        w->RunReport();
        // The check above left exactly one name filled, so an empty pdfOut means CSV.
        const bool ok = pdfOut.isEmpty() ? w->SaveReportCsv(csvOut) : w->SaveReportPdf(pdfOut);
        if (!ok) return fail(QStringLiteral("Файлът \"%1\" не бе записан.").arg(pdfOut.isEmpty() ? csvOut : pdfOut));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("Справката не бе изпълнена: %1").arg(QString::fromUtf8(e.what())));
    }
    return 0;
}
