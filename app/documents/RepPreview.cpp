#include "documents/RepPreview.h"

#include "MessageSink.h"
#include "documents/dmRep.h"
#include "ui/PreviewToolbar.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

void ShowDocumentPreview(const TRepDocument& doc)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(SheetPageLayout(doc.sheets.first()));
    printer.setCopyCount(doc.copies);
    printer.setDocName(doc.title);
    QPrintPreviewDialog dlg(&printer);
    dlg.setWindowTitle(doc.title);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&doc](QPrinter* p) { RenderDocument(p, doc); });

    auto* save = new QAction(QStringLiteral("Запиши като PDF"), &dlg);
    save->setToolTip(QStringLiteral("Запиши документа като PDF файл"));
    QObject::connect(save, &QAction::triggered, &dlg, [&dlg, &doc] {
        const QString file = QFileDialog::getSaveFileName(
            &dlg, QStringLiteral("Запиши като PDF"), QDir::home().filePath(doc.title + QStringLiteral(".pdf")),
            QStringLiteral("PDF документ (*.pdf)"));
        if (file.isEmpty()) return;
        QString error;
        if (!RenderDocumentToPdf(doc, file, &error)) Messages().message(MsgKind::Error, error);
    });
    const bool hasPrinter = HasInstalledPrinter();
    if (!hasPrinter) printer.setOutputFormat(QPrinter::PdfFormat);
    LocalizePreviewToolbar(dlg, hasPrinter);
    if (auto* bar = dlg.findChild<QToolBar*>()) {
        bar->addSeparator();
        bar->addAction(save);
    }
    dlg.exec();
}

void InstallDocumentPreview(TdmRep& rep)
{
    rep.ShowPreview = [](const TRepDocument& doc) { ShowDocumentPreview(doc); };
}
