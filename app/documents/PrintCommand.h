#pragma once
#include <QString>

class TMemoryRepSource;

// Printing a document from the command line (--print-document KEY --values FILE --pdf OUT).
//
// The values file is UTF-8, one NAME=value per line; empty lines and lines
// starting with "#" are skipped. NAME is a call-parameter name as the
// windows put it ("CONTRACT::LOAN", "PRN_INVOICE:INVOICENO"). With no
// database connected, these names fill what the database would give:
//   CONFIG:NAME=value              shop configuration ("CONFIG:SHEET_TYPE=2")
//   SETTINGS:clientinfo\company=.. workstation settings (shop details)
//   CLAUSE:<type>=major|minor|use_marking|title|text     one clause row
//   GOOD:<BUYER|BUYER_ADDRESS|BUYER_EGN|DESCRIPTION|SOLD_PRICE|BELEZHKA_NOMER>=value
//   INVOICE_ROW=text|measure|quantity|price               one invoice row
//   CREDIT_ITEM=description                              one item of the credit
//   CREDIT_LOAN=date|amount|active|term|interest type|interest rate|interest sum
//   ARG=id                          the sold good or invoice id (belejka, invoice2007)
// The "\n" pair in a value stands for a line break.
// Returns 0 on success; otherwise prints the reason in Bulgarian to stderr
// and returns non-zero.
int RunPrintDocumentCommand(const QString& key, const QString& valuesFile, const QString& pdfOut);

// The largest values file read (a document's values are a few kilobytes).
constexpr qint64 kMaxValuesFileSize = 4 * 1024 * 1024;

// Reads a values file: board values go on the call-parameter board, the
// rest into *source. False with the reason in *error (line number included).
bool LoadValuesFile(const QString& fileName, TMemoryRepSource* source, QString* arg, QString* error);
