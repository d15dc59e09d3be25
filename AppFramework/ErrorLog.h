#pragma once
#include <QString>

// The error log of the workstation (korvina.log in the data folder): one line
// per error with date and time. Each entry opens, appends and closes the file,
// so a crash right after still leaves the line behind; above kMaxBytes the
// file becomes korvina.log.1 (the older one goes) and a new one starts.
namespace ErrorLog {

constexpr qint64 kMaxBytes = 1024 * 1024;
constexpr int kMaxLine = 4000;   // characters of one entry; the rest is cut

void SetPath(const QString& path);   // empty: no log (tests that do not ask for one)
QString Path();
// Newlines become " | " so an entry stays one line.
void Append(const QString& text);

} // namespace ErrorLog
