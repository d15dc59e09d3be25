#include "BranchCommand.h"

#include "BranchExchange.h"
#include "data/DM.h"
#include "ui/MessageForm.h"

#include <cstdio>

namespace {

void out(FILE* f, const QString& s)
{
    std::fprintf(f, "%s\n", s.toUtf8().constData());
    std::fflush(f);
}

} // namespace

int RunBranchCommand(Tdm& dm, const QString& exportPath, const QString& importPath)
{
    // nobody to answer: every box is written out and taken as its safe answer
    const TMessageBoxHook previous = SetMessageBoxHook([](const TMessageRequest& r) {
        out(stderr, r.text);
        return (r.buttons & mbCancel) ? int(mrCancel) : (r.buttons & mbNo) ? int(mrNo) : int(mrOk);
    });
    struct Restore {
        TMessageBoxHook h;
        ~Restore() { SetMessageBoxHook(h); }
    } restore{previous};
    try {
        if (!exportPath.isEmpty()) {
            Exchange::WriteExportFile(dm, exportPath);
            out(stdout, QStringLiteral("Файлът с експортирани данни (%1) е успешно създаден!").arg(exportPath));
            return 0;
        }
        QString message;
        Exchange::TBranchFigures f;
        Exchange::TBranchImport imp(dm);
        if (!imp.Open(importPath) || !imp.CheckImportSource() || !imp.Run()) {
            out(stderr, imp.Message());
            out(stderr, QStringLiteral("Неуспешно добавяне на данни от архив %1!").arg(importPath));
            return 1;
        }
        f = Exchange::ImportedBranchFigures(dm, imp);
        out(stdout, QStringLiteral("Данните от архив: %1 бяха успешно добавени!").arg(importPath));
        out(stdout, QStringLiteral("Обект %1 \"%2\", експорт от %3").arg(imp.Code()).arg(imp.BranchName(), imp.ExportTimeText()));
        out(stdout, Exchange::FiguresText(f));
        return 0;
    } catch (const Exchange::TExchangeError& e) {
        out(stderr, e.message);
    } catch (const std::exception& e) {
        out(stderr, QString::fromUtf8(e.what()));
    }
    return 1;
}
