#include "documents/PrintCommand.h"

#include "AppGlobals.h"
#include "CallParams.h"
#include "documents/dmRep.h"

#include <QFile>
#include <cstdio>

namespace {

void printError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

double number(const QString& s)
{
    double v = 0;
    ParseNumber(s, &v);
    return v;
}

}   // namespace

bool LoadValuesFile(const QString& fileName, TMemoryRepSource* source, QString* arg, QString* error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Файлът със стойности \"%1\" не може да бъде отворен: %2").arg(fileName, f.errorString());
        return false;
    }
    // At most the cap plus one byte: the name may be a device or a pipe without end.
    const QByteArray bytes = f.read(kMaxValuesFileSize + 1);
    if (bytes.size() > kMaxValuesFileSize) {
        *error = QStringLiteral("Файлът със стойности \"%1\" е по-голям от %2 MiB.").arg(fileName).arg(kMaxValuesFileSize >> 20);
        return false;
    }
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r')) line.chop(1);
        if (i == 0 && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) {
            *error = QStringLiteral("Ред %1 на файла със стойности няма вида ИМЕ=стойност.").arg(i + 1);
            return false;
        }
        const QString name = line.left(eq).trimmed();
        QString value = line.mid(eq + 1);
        value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        const QStringList parts = value.split(u'|');
        if (name.startsWith(u"CONFIG:")) {
            source->config.insert(name.mid(7), value);
        } else if (name.startsWith(u"SETTINGS:")) {
            source->settings.insert(name.mid(9), value);
        } else if (name.startsWith(u"CLAUSE:")) {
            if (parts.size() < 5) {
                *error = QStringLiteral("Ред %1: клаузата трябва да има вида номер|подномер|маркиране|заглавие|текст.").arg(i + 1);
                return false;
            }
            TClauseRow c{parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3], parts.mid(4).join(u'|')};
            source->clauses[name.mid(7).toInt()] << c;
        } else if (name.startsWith(u"GOOD:")) {
            if (!source->good) source->good = TSoldGood{};
            const QString field = name.mid(5);
            if (field == u"BUYER") source->good->buyer = value;
            else if (field == u"BUYER_ADDRESS") source->good->buyerAddress = value;
            else if (field == u"BUYER_EGN") source->good->buyerEgn = value;
            else if (field == u"DESCRIPTION") source->good->description = value;
            else if (field == u"SOLD_PRICE") source->good->soldPrice = number(value);
            else if (field == u"BELEZHKA_NOMER") source->good->belezhkaNomer = value;
        } else if (name == u"INVOICE_ROW") {
            source->invoiceRows << TInvoiceRow{parts.value(0), parts.value(1), number(parts.value(2)), number(parts.value(3))};
        } else if (name == u"CREDIT_ITEM") {
            source->credit.items << value;
        } else if (name == u"CREDIT_LOAN") {
            TCreditLoan l;
            l.date = ParseDate(parts.value(0));
            l.amount = number(parts.value(1));
            l.activeAmount = number(parts.value(2));
            l.term = parts.value(3).toInt();
            l.interestType = parts.value(4).toInt();
            l.interest = number(parts.value(5));
            l.totalInterest = number(parts.value(6));
            source->credit.openLoans << l;
        } else if (name == u"ARG") {
            *arg = value.trimmed();
        } else {
            PutCallParam(name, value);
        }
    }
    return true;
}

int RunPrintDocumentCommand(const QString& key, const QString& valuesFile, const QString& pdfOut)
{
    TMemoryRepSource source;
    QString arg, error;
    if (!LoadValuesFile(valuesFile, &source, &arg, &error)) {
        printError(error);
        return 2;
    }
    TdmRep rep(&source);
    const auto doc = rep.BuildDocument(key, arg.isEmpty() ? QVariant() : QVariant(arg.toInt()), &error);
    if (!doc) {
        printError(error);
        return 3;
    }
    if (!RenderDocumentToPdf(*doc, pdfOut, &error)) {
        printError(error);
        return 4;
    }
    return 0;
}
