#pragma once
#include "GridModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <functional>

// Register exports: the CSV text of the grid (UTF-8 with a byte-order mark,
// which Excel and every Linux tool read as such) and the XML document of a
// dataset (Windows-1251 bytes, as the receiving side reads it).
namespace GridExport {

// Windows-1251 bytes of a text. A character the code page lacks becomes "?"
// or, for XML, a character reference.
QByteArray ToWin1251(const QString& text, bool xmlReferences = false);
QString FromWin1251(const QByteArray& bytes);

// Base64 with the standard alphabet and no padding characters.
QString Base64NoPad(const QByteArray& data);
// Decodes up to the first character outside the alphabet.
QByteArray FromBase64Lenient(const QString& text);

// One CSV cell from a field value: empty -> "", text -> quoted with inner
// quotes doubled, anything else as is unless it holds a quote. A text that
// starts with = + - @ (or a tab or carriage return) gets a leading
// apostrophe, so a spreadsheet takes it for text and not for a formula.
QString CsvCell(const QVariant& value);
QString CsvEditText(const QVariant& value);

// A column title on one line: the lines of a "|"-stacked title joined with a blank.
QString HeaderText(const QString& title);

// The CSV text of the visible columns: a header line of quoted titles (when
// there are columns), then each record preceded by the row delimiter. No
// delimiter follows the last record.
QString CsvText(const TGridModel& model, const QList<int>& columns, const QString& colDelim, const QString& rowDelim);

// The bytes of a CSV file: a UTF-8 byte-order mark, then the text in UTF-8.
QByteArray CsvFileBytes(const QString& text);
// The line of sums a register shows under its grid, as CSV: "caption";value.
QString CsvSumLine(const QString& caption, double value, const QString& colDelim);

// The file name a CSV export proposes for a window caption: a filtered
// register is named after its filter description.
QString CsvFileNameFromCaption(const QString& caption);

// The text of a field in the XML export (blobs are Base64 without padding).
QString XmlValue(const QVariant& value, bool asBlob = false);
QString XmlEscape(const QString& text);

using NameValues = QList<std::pair<QString, QString>>;
// The XML document: root "root", optional "info", "data" with one "row" per record.
// texts: per field, the column's text function (empty: the stored value).
using TextFn = std::function<QString(const QVariant&)>;
using TextFns = QList<TextFn>;
QByteArray XmlDocument(const TDataSet& ds, const QStringList& fields, const NameValues* info,
                       const QStringList& base64Fields = {}, const TextFns& texts = {});

} // namespace GridExport
