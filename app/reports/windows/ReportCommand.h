#pragma once
#include <QString>

class TBaseMainForm;
class Tdm;

// Gives the report actions of the main window their windows.
void InstallReportActions(TBaseMainForm* main, Tdm* dm);

// An unattended report run (korvina --data-dir DIR --report KEY --from DATE --to DATE --pdf OUT | --csv OUT):
// the report window of class KEY is filled for the period without being shown
// and its result written as PDF or CSV. Dates as dd.MM.yyyy. Returns 0 on
// success; otherwise the reason goes to stderr and the status is not 0.
int RunReportCommand(Tdm& dm, const QString& key, const QString& from, const QString& to, const QString& pdfOut,
                     const QString& csvOut);
// The checks of the command line before any database is opened; empty when they pass.
QString CheckReportCommand(const QString& key, const QString& from, const QString& to, const QString& pdfOut,
                           const QString& csvOut);
