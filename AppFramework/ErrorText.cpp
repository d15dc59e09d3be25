#include "ErrorText.h"
#include "ErrorLog.h"
#include "MessageSink.h"
#include "db/DataSet.h"
#include "db/FbError.h"

#include <ibase.h>

#include <cerrno>
#include <initializer_list>

namespace {

bool hasAny(const FbError& e, std::initializer_list<long> codes)
{
    for (long c : codes)
        if (e.has(c)) return true;
    return false;
}

bool isIoError(const FbError& e)
{
    return hasAny(e, {isc_io_error, isc_io_open_err, isc_io_create_err, isc_io_write_err, isc_io_access_err});
}

QString leadOf(TErrorKind kind)
{
    switch (kind) {
    case TErrorKind::DatabaseInUse:
        return QStringLiteral("Базата данни е заета от друга програма (или от друго копие на тази програма). "
                              "Затворете другата програма и стартирайте отново.");
    case TErrorKind::ReadOnly:
        return QStringLiteral("Базата данни не може да бъде записвана: файлът или папката с данните са само "
                              "за четене. Проверете правата за запис в папката с данните.");
    case TErrorKind::Damaged:
        return QStringLiteral("Базата данни е повредена или не е база данни на програмата. Не работете с нея, "
                              "възстановете я от архив и се свържете с поддръжката.");
    case TErrorKind::ServerUnreachable:
        return QStringLiteral("Няма връзка със сървъра на базата данни. Проверете дали сървърът е включен, "
                              "мрежата и името на сървъра в настройките на мрежата.");
    case TErrorKind::ConnectionLost:
        return QStringLiteral("Връзката с базата данни е прекъсната. Затворете програмата и я стартирайте отново.");
    case TErrorKind::WrongPassword:
        return QStringLiteral("Грешно потребителско име или парола за базата данни. Проверете настройките на мрежата.");
    case TErrorKind::Duplicate:
        return QStringLiteral("Такъв запис вече съществува (повтаряща се стойност). Проверете въведените данни.");
    case TErrorKind::TooLong:
        return QStringLiteral("Въведената стойност е твърде дълга или твърде голяма за полето. "
                              "Съкратете текста или проверете числото.");
    case TErrorKind::RowLocked:
        return QStringLiteral("Записът се променя в момента от друго работно място. Опитайте отново след малко.");
    case TErrorKind::UsedElsewhere:
        return QStringLiteral("Записът се използва другаде (в свързани записи) и не може да бъде изтрит или "
                              "променен. Първо променете свързаните записи.");
    case TErrorKind::Invalid:
        return QStringLiteral("Стойността не е допустима: задължително поле е празно или стойността нарушава "
                              "правилата на базата данни. Проверете въведените данни.");
    case TErrorKind::RuleOfDatabase:
    case TErrorKind::RowDeleted:   // the error's own text says it
    case TErrorKind::Other:
        break;
    }
    return QString();
}

// The text a procedure raised: the engine's message is "exception N",
// "-NAME", "-text..." in lines; the operator's part is the text.
QString exceptionText(const QString& message)
{
    const QStringList lines = message.split(u'\n');
    QStringList text;
    for (int i = 0; i < lines.size(); ++i) {
        QString l = lines[i].trimmed();
        if (l.startsWith(u'-')) l.remove(0, 1);
        if (i >= 2 && !l.startsWith(QLatin1String("At procedure")) && !l.startsWith(QLatin1String("At trigger"))
            && !l.startsWith(QLatin1String("At block")))
            text << l;
    }
    return text.join(u'\n').trimmed();
}

QString codeLine(const FbError& e)
{
    return QStringLiteral("(SQLCODE %1, GDS %2)").arg(e.sqlCode()).arg(e.gdsCode());
}

} // namespace

TErrorKind ClassifyError(const FbError& e)
{
    // order matters: an open that failed for want of rights is an I/O error too
    const int os = e.osError();
    if (hasAny(e, {isc_read_only_database})
        || (isIoError(e) && (os == EACCES || os == EROFS || os == EPERM))
        || (e.has(isc_no_priv) && e.message().contains(QLatin1String("read-write access to database"))))
        return TErrorKind::ReadOnly;
    const bool rowLock = hasAny(e, {isc_lock_conflict, isc_update_conflict, isc_deadlock, isc_concurrent_transaction});
    // a lock time-out names the row's transaction when a row waited, the file when the database did
    if (e.has(isc_already_opened) || (e.has(isc_lock_timeout) && !rowLock)
        || (isIoError(e) && (os == EAGAIN || os == EBUSY)))
        return TErrorKind::DatabaseInUse;
    if (hasAny(e, {isc_bad_db_format, isc_db_corrupt, isc_bad_checksum, isc_wrong_ods, isc_badodsver, isc_bug_check}))
        return TErrorKind::Damaged;
    if (hasAny(e, {isc_login}))
        return TErrorKind::WrongPassword;
    if (hasAny(e, {isc_network_error, isc_net_connect_err, isc_net_connect_listen_err, isc_unavailable}))
        return TErrorKind::ServerUnreachable;
    if (hasAny(e, {isc_net_read_err, isc_net_write_err, isc_conn_lost, isc_lost_db_connection, isc_shutdown,
                   isc_att_shutdown}))
        return TErrorKind::ConnectionLost;
    if (hasAny(e, {isc_unique_key_violation, isc_no_dup}))
        return TErrorKind::Duplicate;
    // a division by zero is an arithmetic exception too, but no value is too long
    if (hasAny(e, {isc_string_truncation, isc_trunc_limits, isc_numeric_out_of_range})
        || (e.has(isc_arith_except)
            && !hasAny(e, {isc_exception_integer_divide_by_zero, isc_exception_float_divide_by_zero})))
        return TErrorKind::TooLong;
    if (rowLock)
        return TErrorKind::RowLocked;
    if (hasAny(e, {isc_foreign_key}))
        return TErrorKind::UsedElsewhere;
    if (hasAny(e, {isc_check_constraint, isc_not_valid, isc_not_valid_for, isc_not_valid_for_var}))
        return TErrorKind::Invalid;
    if (hasAny(e, {isc_except, isc_except2}))
        return TErrorKind::RuleOfDatabase;
    return TErrorKind::Other;
}

TErrorReport DescribeError(const FbError& e)
{
    TErrorReport r;
    r.kind = dynamic_cast<const TRowGoneError*>(&e) ? TErrorKind::RowDeleted : ClassifyError(e);
    if (e.gdsCode() == 0 && e.gdsCodes().empty()) {
        // the program's own refusals are already written for the operator
        r.lead = e.message();
        return r;
    }
    r.details = e.message() + u'\n' + codeLine(e);
    switch (r.kind) {
    case TErrorKind::RuleOfDatabase:
        r.lead = exceptionText(e.message());
        if (r.lead.isEmpty()) r.lead = QStringLiteral("Базата данни отказа операцията.");
        break;
    case TErrorKind::Other:
        r.lead = QStringLiteral("Грешка при работа с базата данни. Ако се повтаря, съобщете на поддръжката "
                                "текста от подробностите.");
        break;
    default:
        r.lead = leadOf(r.kind);
    }
    // a foreign key that points to a missing row is a different story from a row still in use
    if (r.kind == TErrorKind::UsedElsewhere && e.has(isc_foreign_key_target_doesnt_exist))
        r.lead = QStringLiteral("Свързаният запис (например клиент или вид) вече не съществува — вероятно е "
                                "изтрит от друго работно място. Обновете данните и изберете отново.");
    return r;
}

TErrorReport DescribeError(const std::exception& e)
{
    if (const auto* fb = dynamic_cast<const FbError*>(&e)) return DescribeError(*fb);
    TErrorReport r;
    if (dynamic_cast<const std::bad_alloc*>(&e)) {
        r.lead = QStringLiteral("Няма достатъчно памет за операцията. Затворете излишните прозорци и опитайте отново.");
        r.details = QString::fromUtf8(e.what());
        return r;
    }
    const QString what = QString::fromUtf8(e.what());
    // the program's own exceptions carry texts in Bulgarian; a library's
    // English text is no news for the operator, only for support
    bool cyrillic = false;
    for (QChar c : what)
        if (c.script() == QChar::Script_Cyrillic) { cyrillic = true; break; }
    if (cyrillic) {
        r.lead = what;
    } else {
        r.lead = QStringLiteral("Възникна неочаквана грешка в програмата. Работата продължава; ако грешката "
                                "се повтаря, съобщете на поддръжката текста от подробностите.");
        r.details = what;
    }
    return r;
}

TErrorReport DescribeUnknownError()
{
    TErrorReport r;
    r.lead = QStringLiteral("Възникна неочаквана грешка в програмата. Работата продължава; ако грешката се "
                            "повтаря, съобщете на поддръжката.");
    r.details = QStringLiteral("неизвестно изключение");
    return r;
}

void LogError(const TErrorReport& report, const QString& context)
{
    const QString lead = context.isEmpty() ? report.lead : context + u'\n' + report.lead;
    ErrorLog::Append(report.details.isEmpty() ? lead : lead + QStringLiteral(" | ") + report.details);
}

void ReportError(const TErrorReport& report, const QString& context, const QString& caption)
{
    const QString lead = context.isEmpty() ? report.lead : context + u'\n' + report.lead;
    LogError(report, context);
    MessageSink& sink = Messages();
    if (sink.errorReport) {
        sink.errorReport(caption, lead, report.details);
        return;
    }
    const QString text = report.details.isEmpty() ? lead : lead + QStringLiteral("\n\n") + report.details;
    if (!caption.isEmpty() && sink.systemError) sink.systemError(caption, text);
    else if (sink.message) sink.message(MsgKind::Error, text);
}

void ReportError(const std::exception& e, const QString& context, const QString& caption)
{
    ReportError(DescribeError(e), context, caption);
}
