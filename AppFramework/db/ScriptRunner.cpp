/*
 * Splits an SQL script into statements and executes them one by one, without parameters or result
 * rows. run() works in a transaction of its own, committing after DDL and at the end, while
 * runInTransaction() uses the caller's and refuses COMMIT and ROLLBACK. In both, the first
 * statement the server rejects stops the work with an FbError that quotes its beginning.
 */
#include "ScriptRunner.h"
#include "FbError.h"

#include <firebird/Interface.h>

#include <QRegularExpression>

using namespace Firebird;

// A single scan that collects text in cur until the current terminator appears. Quoted text is
// copied whole and comments are skipped, so a terminator inside either doesn't split a statement.
QStringList ScriptRunner::splitStatements(const QString& script)
{
    QStringList out;
    QString term = QStringLiteral(";");
    QString cur;
    const qsizetype n = script.size();
    qsizetype i = 0;
    auto flush = [&] {
        const QString s = cur.trimmed();
        cur.clear();
        if (s.isEmpty()) return;
        static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto m = setTerm.match(s);
        // SET TERM changes the splitter and isn't passed on. "SET TERM ^ ;" arrives here as "SET
        // TERM ^", so "^" ends statements and the semicolons in a procedure body are kept until
        // "SET TERM ; ^".
        if (m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        out << s;
    };
    while (i < n) {
        const QChar c = script[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (script[j] == c) {
                    // A doubled quote is part of the literal: 'it''s' stays in one piece.
                    if (j + 1 < n && script[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            cur += script.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            qsizetype j = script.indexOf(u'\n', i);
            // Stops at the line break, not after it, so the break still separates the words around
            // the comment.
            i = (j < 0) ? n : j;
        } else if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            qsizetype j = script.indexOf(QStringLiteral("*/"), i + 2);
            i = (j < 0) ? n : j + 2;
            cur += u' ';
        } else if (script.mid(i, term.size()) == term) {
            i += term.size();
            flush();
        } else {
            cur += c;
            ++i;
        }
    }
    // The last statement may come without a terminator.
    flush();
    return out;
}

void ScriptRunner::run(const QString& script)
{
    const QStringList stmts = splitStatements(script);
    FbTransaction tra(m_conn);
    static const QRegularExpression ignored(QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL|ECHO|BAIL|LIST|WARNINGS)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ddl(QStringLiteral("^(CREATE|ALTER|DROP|RECREATE|DECLARE|COMMENT|GRANT|REVOKE|SET\\s+GENERATOR|SET\\s+STATISTICS)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    ThrowStatusWrapper st(FbConnection::master()->getStatus());
    int index = 0;
    for (const QString& s : stmts) {
        if (onProgress) onProgress(index, int(stmts.size()));
        ++index;
        // These are settings of the command-line client and are not sent to the server.
        if (ignored.match(s).hasMatch()) continue;
        const QString upper = s.toUpper().simplified();
        if (upper == QLatin1String("COMMIT") || upper == QLatin1String("COMMIT WORK")) { tra.commit(); continue; }
        if (upper == QLatin1String("ROLLBACK") || upper == QLatin1String("ROLLBACK WORK")) { tra.rollback(); continue; }
        try {
            m_conn.handle()->execute(&st, tra.handle(), 0, s.toUtf8().constData(), SQL_DIALECT_V6,
                                     nullptr, nullptr, nullptr, nullptr);
            // Firebird makes a new table usable for data only after the commit, so an INSERT later
            // in the script depends on this. It also means that a later failure undoes only the
            // work since the last commit.
            if (ddl.match(s).hasMatch()) tra.commit();
        } catch (const FbException& e) {
            // A failing rollback is ignored so that the statement's own error is the one reported.
            try { tra.rollback(); } catch (...) {}
            const QString head = s.left(200);
            try {
                // raise() is used for the conversion only; its error is caught at once and thrown
                // again with the statement's text added and its codes kept.
                FbError::raise(e.getStatus());
            } catch (const FbError& err) {
                st.dispose();
                throw FbError(err.message() + QStringLiteral("\n\nВ израза:\n") + head, err);
            }
        }
    }
    tra.commit();
    st.dispose();
}

// Neither commits nor rolls back: after an error, what the earlier statements did is still pending
// and the caller decides about it.
void ScriptRunner::runInTransaction(FbTransaction& tra, const QStringList& statements)
{
    static const QRegularExpression ignored(QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ends(QStringLiteral("^(COMMIT|ROLLBACK)\\b"), QRegularExpression::CaseInsensitiveOption);
    ThrowStatusWrapper st(FbConnection::master()->getStatus());
    for (const QString& s : statements) {
        if (ignored.match(s).hasMatch()) continue;
        // Either one would end the caller's transaction halfway, so the list is refused at that
        // point; the statements before it have already run.
        if (ends.match(s).hasMatch()) {
            st.dispose();
            throw FbError(QStringLiteral("COMMIT/ROLLBACK не е позволен вътре в една обща транзакция:\n") + s.left(200));
        }
        try {
            tra.connection().handle()->execute(&st, tra.handle(), 0, s.toUtf8().constData(), SQL_DIALECT_V6,
                                               nullptr, nullptr, nullptr, nullptr);
        } catch (const FbException& e) {
            try {
                FbError::raise(e.getStatus());
            } catch (const FbError& err) {
                st.dispose();
                throw FbError(err.message() + QStringLiteral("\n\nВ израза:\n") + s.left(200), err);
            }
        }
    }
    st.dispose();
}
