#pragma once
#include <QString>
#include <stdexcept>
#include <vector>

namespace Firebird { class IStatus; }

// A database error as the server reported it. Carries the server's own text
// so the operator sees what really went wrong.
class FbError : public std::runtime_error {
public:
    explicit FbError(const QString& message, int sqlCode = 0, long gdsCode = 0);
    // The same error told with another text (the codes stay, so it is still recognised).
    FbError(const QString& message, const FbError& from);
    QString message() const { return m_message; }
    int sqlCode() const { return m_sqlCode; }
    long gdsCode() const { return m_gdsCode; }
    // Every GDS code of the status vector, the first one included: the engine
    // often says what happened in the second or third (lock conflict, then
    // "concurrent transaction"; I/O error, then "open").
    const std::vector<long>& gdsCodes() const { return m_codes; }
    bool has(long gdsCode) const;
    // The operating system's error number the engine passed on (errno), 0 when none.
    int osError() const { return m_osError; }

    // Converts a failed status of the client library into an FbError.
    [[noreturn]] static void raise(Firebird::IStatus* status, const QString& context = {});

private:
    QString m_message;
    int m_sqlCode;
    long m_gdsCode;
    std::vector<long> m_codes;
    int m_osError = 0;
};
