#pragma once
#include <QString>
#include <stdexcept>

namespace Firebird { class IStatus; }

// A database error as the server reported it. Carries the server's own text
// so the operator sees what really went wrong.
class FbError : public std::runtime_error {
public:
    explicit FbError(const QString& message, int sqlCode = 0, long gdsCode = 0);
    QString message() const { return m_message; }
    int sqlCode() const { return m_sqlCode; }
    long gdsCode() const { return m_gdsCode; }

    // Converts a failed status of the client library into an FbError.
    [[noreturn]] static void raise(Firebird::IStatus* status, const QString& context = {});

private:
    QString m_message;
    int m_sqlCode;
    long m_gdsCode;
};
