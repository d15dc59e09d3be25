#include "TApplication.h"
#include "ErrorLog.h"
#include "ErrorText.h"

#include <exception>

namespace {
// An error inside the error box itself (or one that repeats on every paint)
// would open box after box; while one is shown, the next ones only go to the log.
int g_reporting = 0;
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TApplication::ReportCurrentException(const QString& context)
{
    TErrorReport report;
    try {
        throw;
    } catch (const std::exception& e) {
        report = DescribeError(e);
    } catch (...) {
        report = DescribeUnknownError();
    }
    if (g_reporting > 0) {
        ErrorLog::Append(report.lead + QStringLiteral(" | ") + report.details);
        return;
    }
    ++g_reporting;
    try {
        ReportError(report, context);
    } catch (...) {
    }
    --g_reporting;
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCurrentException();
    }
    return false;
}

bool TApplication::Guard(const std::function<void()>& fn, const QString& context)
{
    try {
        fn();
        return true;
    } catch (...) {
        ReportCurrentException(context);
    }
    return false;
}
