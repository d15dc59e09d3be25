#pragma once
#include <QString>
#include <QTranslator>

// The words of Qt's command-line parser that show in "korvina --help", in
// Bulgarian also where Qt's own Bulgarian translation is not installed.
class TCommandLineTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

namespace CommandLineHelp {

// The captions of the help and version options.
QString HelpOptionText();
QString VersionOptionText();
// "korvina 1.0": the answer to --version.
QString VersionLine();
// What --help adds after the parser's list of options: the report keys of
// --report, the exit statuses and a crontab of a head office. The manual page
// (packaging/korvina.1.in) lists the same.
QString Epilogue();
// The menu entry of a report key, as the operator knows the report.
QString ReportTitle(const QString& className);

} // namespace CommandLineHelp
