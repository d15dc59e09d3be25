#pragma once
#include "documents/RepRender.h"
#include "documents/RepSource.h"
#include "documents/RepTemplate.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

// The document service: every paper the shop hands out is printed here.
// A caller puts the document's values on the call-parameter board under the
// document's prefix ("CONTRACT::LOAN", "PORDER::PONUMBER") and calls
// PrintDocument with the document key; the service takes the values, adds
// the shop's details and layout settings, lays the template out and shows
// it in the preview.
class TdmRep : public QObject {
    Q_OBJECT
public:
    // The source is not owned; it outlives the service.
    explicit TdmRep(TRepSource* source, QObject* parent = nullptr);
    ~TdmRep() override;

    static TdmRep* instance();   // the one created last, while it lives

    // Keys of the documents, in the service's order ("REP_CONTRACT", ...).
    static QStringList DocumentKeys();

    // Fills the document and shows it in the preview. A document that cannot
    // be printed tells the operator why and returns false. `arg` is the id of
    // the sold good ("belejka") or of the invoice ("invoice2007").
    bool PrintDocument(const QString& key, const QVariant& arg = QVariant());

    // The contract paper of the contract window: the pawn ticket when the
    // printed form is "Заложен билет", otherwise form 0 or 1 by "CONTRACT_TYPE".
    bool PrintContract(bool pawnTicketForm);
    // The key PrintContract prints; empty for an unknown "CONTRACT_TYPE".
    QString ContractDocumentKey(bool pawnTicketForm);

    // Fills and lays out without showing: nullopt and the operator's message
    // in *error when the document cannot be printed.
    std::optional<TRepDocument> BuildDocument(const QString& key, const QVariant& arg, QString* error);

    // The variable callback: the dictionary, then the second resolver, then "-not-set-".
    QString VariableText(const QString& name) const;

    QHash<QString, TRepValue> Variables;   // of the document filled last
    int LastDocumentIndex = -1;
    // A further source of variables the dictionary lacks (none is installed by the program).
    std::function<std::optional<QString>(const QString&)> SecondResolver;
    // Shows a built document; installed by the windows (InstallDocumentPreview).
    std::function<void(const TRepDocument&)> ShowPreview;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Text of a board value: dates and numbers in the program-wide formats.
QString BoardText(const QVariant& v);
// A VAT number without its "BG" country prefix (the invoice prints the prefix itself).
QString VatNumberDigits(const QString& number);
