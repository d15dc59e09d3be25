#include "documents/dmRep.h"
#include "money/GoodsFigures.h"
#include "money/CreditFigures.h"
#include "documents/Barcode.h"

#include "AmountInWords.h"
#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "CallParams.h"
#include "MessageSink.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include "ui/ImageUtils.h"
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

// The invoice prints "ИН по ЗДДС BG " before the number: a number typed with
// its country prefix ("BG123456789") must not print "BG BG123456789".
QString VatNumberDigits(const QString& number)
{
    QString t = number.trimmed();
    if (t.startsWith(QLatin1String("BG"), Qt::CaseInsensitive)) t = t.mid(2).trimmed();
    return t;
}

namespace {

// The shop's currency, for the amounts of every document: [CURRENCY] "лв" /
// "€", [CURRENCY_WORD] "лева" / "евро"; [CURRENCY_SHORT], the name older
// templates use after a figure in running text, is the same symbol, so every
// figure with its symbol reads as MoneyWithSymbol writes it.
std::optional<QString> CurrencyVariable(const QString& name)
{
    if (name == QLatin1String("CURRENCY") || name == QLatin1String("CURRENCY_SHORT")) return CurrencySymbol();
    if (name == QLatin1String("CURRENCY_WORD")) return CurrencyWord();
    return std::nullopt;
}

// A figure as MoneyWithSymbol writes it ("5", "5.0лв" and "5.00 лв." all become
// "5.00 лв"); a text that is no figure is left as it is.
QString MoneyText(const QString& text)
{
    QString t = text.trimmed();
    for (const QString& sym : {CurrencySymbolOf(CURRENCY_LEVA) + u'.', CurrencySymbolOf(CURRENCY_LEVA),
                               CurrencySymbolOf(CURRENCY_EURO)})
        if (t.endsWith(sym)) {
            t.chop(sym.size());
            t = t.trimmed();
            break;
        }
    double v = 0;
    return !t.isEmpty() && ParseNumber(t, &v) ? MoneyWithSymbol(v) : text;
}

// A template's figure followed by the symbol: "[LOAN][CURRENCY]" or
// "[PMT_AMT][CURRENCY_SHORT]" is written "[PMT_AMT] [CURRENCY]", and the figure
// gets its two decimals, whatever the template or the window gave.
const QRegularExpression& FigureBesideSymbol()
{
    static const QRegularExpression re(QStringLiteral("\\[([A-Z0-9_]+)\\][ \\t]*\\[(?:CURRENCY|CURRENCY_SHORT)\\]"));
    return re;
}

QPointer<TdmRep> g_instance;

struct DocEntry {
    const char* key;
    const char* title;
};

// The service's ordered list of documents; each key is also its template's name.
const DocEntry kDocuments[] = {
    {"REP_CONTRACT", "Договор за залог"},
    {"REP_CONTRACT1", "Договор за залог"},
    {"REP_LOANTICKET", "Заложен билет"},
    {"REP_LOANANNEX", "Анекс към заложен билет"},
    {"REP_ADVANCE", "Разписка за авансово плащане"},
    {"REP_PORDER", "Приходен касов ордер"},
    {"REP_RORDER", "Разходен касов ордер"},
    {"REP_QUITTANCE", "Уведомление"},
    {"belejka", "Стокова разписка"},
    {"invoice2007", "Фактура"},
    {"REP_CREDIT", "Договор за кредит"},
    {"REP_OG_SUM", "Сума в стока"},
    {"REP_CASHBALANCE", "Касов баланс"},
};

bool isZeroText(const QString& text)
{
    double v = 0;
    if (ParseNumber(text, &v)) return v == 0;
    return false;
}

// How a page is chosen by SHEETSIZE.
enum class Form { Invalid, A4, A5, Halves };

}   // namespace

QString BoardText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return FormatDate(v.toDate());
    case QMetaType::QDateTime: return FormatDateTime(v.toDateTime());
    case QMetaType::Double:
    case QMetaType::Float: return FormatNumber(v.toDouble());
    default: return WithDateSeparator(v.toString());
    }
}

struct TdmRep::Impl {
    TdmRep* q;
    TRepSource* src;
    QString prefix;
    QHash<QString, QList<TRepRow>> datasets;
    QHash<QString, QImage> images;
    QString error;

    // --- variables ---------------------------------------------------------
    QString take(const QString& name, const QString& def = QString())
    {
        return BoardText(TakeCallParam(prefix + name, def));
    }
    void set(const QString& var, const QString& text) { q->Variables.insert(var, TRepValue{text, false}); }
    void setHtml(const QString& var, const QString& html) { q->Variables.insert(var, TRepValue{html, true}); }
    void move(const QString& boardName, const QString& var) { set(var, take(boardName)); }
    void moveSame(const QStringList& names) { for (const QString& n : names) move(n, n); }
    QString var(const QString& name) const { return q->Variables.value(name).text; }

    QString config(const QString& name, const QString& def = QString()) { return src->Config(name, def); }
    QString setting(const QString& key, const QString& def)
    {
        const auto v = src->Setting(key);
        return v ? *v : def;
    }

    // --- shop details ------------------------------------------------------
    void fillShopDetails(bool order)
    {
        set(QStringLiteral("CI_COMPANY"), setting(QStringLiteral("clientinfo\\company"), QStringLiteral("companiqta")));
        set(QStringLiteral("CI_CITY"), setting(QStringLiteral("clientinfo\\city"), QStringLiteral("cityto")));
        set(QStringLiteral("CI_ADDRESS"), setting(QStringLiteral("clientinfo\\address"), QStringLiteral("adreza")));
        const auto site = src->Setting(QStringLiteral("clientinfo\\site"));
        // the placeholder marks a shop not set up at all; a shop with its name
        // and no site name of its own prints nothing there
        const bool described = bool(src->Setting(QStringLiteral("clientinfo\\company")));
        set(QStringLiteral("CI_SITE"), site ? *site : described ? QString() : QStringLiteral("site"));
        // Without a configured site name the word "обект" has nothing to introduce.
        set(QStringLiteral("CI_SITE_info"), site && !site->isEmpty() ? QStringLiteral(" обект ") : QString());
        set(QStringLiteral("COMPANY_INFO_TOP"), u' ' + config(QStringLiteral("COMPANY_INFO1")));
        set(QStringLiteral("COMPANY_INFO"), u' ' + config(QStringLiteral("COMPANY_INFO2")));
        set(QStringLiteral("SITE_INFO"), u' ' + config(QStringLiteral("COMPANY_INFO3")));
        set(QStringLiteral("BULSTAT"), config(QStringLiteral("BULSTAT"), order ? QString() : QStringLiteral(" ")));
        set(QStringLiteral("MANAGER"), config(QStringLiteral("MANAGER")));
        set(QStringLiteral("SITE_PHONE"), config(QStringLiteral("SITE_PHONE")));
        set(QStringLiteral("ADRES_OBEKT"), u' ' + config(QStringLiteral("ADRES_OBEKT")));
        set(QStringLiteral("SHOW_CURRENT_ADDRESS"), config(QStringLiteral("SHOW_CURRENT_ADDRESS")));
        set(QStringLiteral("BEZ_UVEDOMLENIE"), config(QStringLiteral("BEZ_UVEDOMLENIE"), QStringLiteral(" ")));
        set(QStringLiteral("LOGO_PATH"), config(QStringLiteral("LOGO_FILE")).trimmed());
        set(QStringLiteral("DATE"), FormatDate(QDate::currentDate()));
    }

    // The contract number as a Code 128 barcode (<img src="barcode">), when the caller put one.
    void barcode()
    {
        const QString text = take(QStringLiteral("BARCODE"));
        const QImage img = Code128Image(text);
        set(QStringLiteral("BARCODE"), img.isNull() ? QString() : text);
        if (!img.isNull()) images.insert(QStringLiteral("barcode"), img);
    }

    // The logo named by LOGO_PATH; a file that cannot be read leaves the frame empty.
    void loadLogo()
    {
        const QString path = var(QStringLiteral("LOGO_PATH"));
        QImage img;
        if (!path.isEmpty()) {
            QString error;
            img = ReadImageBounded(path, &error);
        }
        if (!img.isNull()) images.insert(QStringLiteral("logo"), img);
        set(QStringLiteral("LOGO"), img.isNull() ? QString() : QStringLiteral("1"));
    }

    int copies()
    {
        bool ok = false;
        const int n = config(QStringLiteral("NUMCOPIES")).trimmed().toInt(&ok);
        return (ok && n > 0 ? n : 0) + 1;
    }

    // SHEETSIZE from "SHEET_TYPE"; "4" only where the document still has its second A4 layout.
    Form sheetForm(bool allowSecondA4)
    {
        const QString s = config(QStringLiteral("SHEET_TYPE"), QStringLiteral("0")).trimmed();
        set(QStringLiteral("SHEETSIZE"), s);
        Form f = Form::Invalid;
        if (s == u"0" || (allowSecondA4 && s == u"4")) f = Form::A4;
        else if (s == u"2") f = Form::A5;
        else if (s == u"1") f = Form::Halves;
        set(QStringLiteral("FORM"), f == Form::A4 ? QStringLiteral("A4") : f == Form::A5 ? QStringLiteral("A5")
                                   : f == Form::Halves ? QStringLiteral("HALF") : QString());
        if (f == Form::Invalid)
            error = QStringLiteral("Документът не може да бъде отпечатан: непознат размер на бланката \"%1\" "
                                   "(настройка \"Размер бланка\").").arg(s);
        return f;
    }

    // A5 landscape for a non-zero whole number, A4 portrait otherwise.
    TRepPaper orderPaper(const QString& key)
    {
        bool ok = false;
        const int n = config(key).trimmed().toInt(&ok);
        return ok && n != 0 ? TRepPaper::A5Landscape : TRepPaper::A4;
    }

    TRepSheet sheetFor(Form f, const QString& html)
    {
        TRepSheet s;
        s.html = html;
        switch (f) {
        case Form::A4: s.paper = TRepPaper::A4; s.basePointSize = 10; break;
        case Form::A5: s.paper = TRepPaper::A5; s.basePointSize = 7.5; break;
        default: s.paper = TRepPaper::A4Landscape; s.twoHalves = true; s.basePointSize = 7; break;
        }
        return s;
    }

    // --- template expansion -----------------------------------------------
    QString expand(const QString& templateText)
    {
        QSet<QString> figures;
        for (auto it = FigureBesideSymbol().globalMatch(templateText); it.hasNext();) figures.insert(it.next().captured(1));
        QString source = templateText;
        source.replace(FigureBesideSymbol(), QStringLiteral("[\\1] [CURRENCY]"));
        TTemplateContext ctx;
        ctx.resolve = [this, figures](const QString& name) -> std::optional<TRepValue> {
            std::optional<TRepValue> v;
            auto it = q->Variables.constFind(name);
            if (it != q->Variables.constEnd()) v = it.value();
            else if (q->SecondResolver) {
                if (auto t = q->SecondResolver(name)) v = TRepValue{*t, false};
            }
            if (!v)
                if (auto t = CurrencyVariable(name)) v = TRepValue{*t, false};
            if (v && figures.contains(name)) {
                double x = 0;
                if (!v->text.trimmed().isEmpty() && ParseNumber(v->text.trimmed(), &x)) v->text = FormatMoney(x);
            }
            return v;
        };
        ctx.datasets = datasets;
        QString err;
        const QString html = ExpandTemplate(source, ctx, &err);
        if (html.isEmpty() && !err.isEmpty() && error.isEmpty())
            error = QStringLiteral("Шаблонът на документа е повреден: %1").arg(err);
        return html;
    }

    // The pages of the template by name.
    QHash<QString, QString> pages(const QString& key)
    {
        QHash<QString, QString> out;
        for (const auto& p : TemplatePages(LoadTemplate(key))) out.insert(p.first, p.second);
        if (out.isEmpty() || out.value(out.keys().first()).isEmpty())
            error = QStringLiteral("Липсва шаблон на документа \"%1\".").arg(key);
        return out;
    }

    // --- documents -----------------------------------------------------------
    void clientBlock(bool withLkDate)
    {
        move(QStringLiteral("CLIENT_NAME"), QStringLiteral("CLNAME"));
        move(QStringLiteral("CLIENT_EGN"), QStringLiteral("CLEGN"));
        move(QStringLiteral("CLIENT_LKNO"), QStringLiteral("CLLKNO"));
        if (withLkDate) move(QStringLiteral("CLIENT_LK_DATE"), QStringLiteral("CLLKDATE"));
        move(QStringLiteral("CLIENT_MVR_CITY"), QStringLiteral("CLMVRCITY"));
        move(QStringLiteral("CLIENT_CITY"), QStringLiteral("CLCITY"));
        move(QStringLiteral("CLIENT_ADDRESS"), QStringLiteral("CLADDRESS"));
        move(QStringLiteral("CLIENT_PHONE"), QStringLiteral("CLIENT_PHONE"));
        move(QStringLiteral("CLIENT_MVR_INST"), QStringLiteral("CLMVRINST"));
    }

    void fillContract(bool form1)
    {
        clientBlock(false);
        move(QStringLiteral("CONTRACT_NO"), QStringLiteral("CONTR_NO"));
        move(QStringLiteral("CLIENT_NOW"), QStringLiteral("CONTR_NOW"));
        moveSame({QStringLiteral("CONTR_TERM"), QStringLiteral("CONTR_END"), QStringLiteral("OWN_DAYS")});
        move(QStringLiteral("ITEM_DESC"), QStringLiteral("ITEMDESC"));
        move(QStringLiteral("LOAN"), QStringLiteral("LOAN"));
        move(QStringLiteral("LOAN_SPELL"), QStringLiteral("LOANSPELL"));
        move(QStringLiteral("INTEREST_SUM"), QStringLiteral("INTSUM"));
        move(QStringLiteral("CONTRACT_DATE"), QStringLiteral("CONTR_DATE"));
        if (form1) move(QStringLiteral("INTERESTSUM_SPELL"), QStringLiteral("INTSUMSPELL"));
        fillShopDetails(false);
    }

    // Clause rows of the pawn ticket and the annex.
    void openClauses()
    {
        for (int type = 1; type <= 5; ++type) {
            QList<TRepRow> rows;
            for (const TClauseRow& c : src->Clauses(type)) {
                QString info;
                if (c.useMarking != 1) {
                    info = EscapeValue(c.title) + QStringLiteral("  ") + EscapeValue(c.text);
                } else {
                    const QString num = c.minorNum != 0 ? QStringLiteral("%1.%2").arg(c.majorNum).arg(c.minorNum)
                                                        : QString::number(c.majorNum);
                    if (type == 3)
                        info = QStringLiteral("<b>%1  <u>%2</u></b>  %3").arg(num, EscapeValue(c.title), EscapeValue(c.text));
                    else
                        info = num + QStringLiteral("  ") + EscapeValue(c.title) + QStringLiteral("  ") + EscapeValue(c.text);
                }
                rows << TRepRow{{QStringLiteral("CLAUSE_INFO"), TRepValue{info, true}}};
            }
            datasets.insert(QStringLiteral("CLAUSES%1").arg(type), rows);
        }
    }

    static QString interest3(const QString& rate, const QString& minimum)
    {
        if (rate.isEmpty() || rate == u"0.00" || isZeroText(rate)) return {};
        return QStringLiteral("; Такса управление: ") + EscapeValue(MoneyText(rate)) +
               QStringLiteral(". Минимална такса управление: <b>") + EscapeValue(MoneyText(minimum)) + QStringLiteral("</b>.");
    }

    void fillTicketCommon()
    {
        openClauses();
        clientBlock(true);
        move(QStringLiteral("CONTRACT_NO"), QStringLiteral("CONTR_NO"));
        move(QStringLiteral("CLIENT_NOT_OWNER"), QStringLiteral("CLIENT_NOT_OWNER"));
        move(QStringLiteral("CONTRACT_DATE"), QStringLiteral("CONTR_DATE"));
        move(QStringLiteral("LOAN"), QStringLiteral("LOAN"));
        move(QStringLiteral("LOAN_SPELL"), QStringLiteral("LOANSPELL"));
        moveSame({QStringLiteral("MIN_INTEREST"), QStringLiteral("MIN_INTEREST2"), QStringLiteral("MIN_INTEREST3")});
        move(QStringLiteral("INTEREST_SUM"), QStringLiteral("INTSUM"));
        move(QStringLiteral("INTERESTSUM_SPELL"), QStringLiteral("INTSUM_SPELL"));
        moveSame({QStringLiteral("INTEREST_INFO"), QStringLiteral("TOTAL"), QStringLiteral("TOTAL_SPELL")});
        move(QStringLiteral("TAXRATE"), QStringLiteral("TAX_RATE"));
        move(QStringLiteral("TAXRATE2"), QStringLiteral("TAX2_RATE"));
        moveSame({QStringLiteral("PENALTY"), QStringLiteral("CONTR_TERM"), QStringLiteral("CONTR_END")});
        move(QStringLiteral("ITEM_DESC"), QStringLiteral("ITEMDESC"));
        moveSame({QStringLiteral("ITEM_STATUS"), QStringLiteral("ITEM_BRAND"), QStringLiteral("ITEM_MODEL"),
                  QStringLiteral("ITEM_YEAR"), QStringLiteral("ITEM_SERNUM"), QStringLiteral("AUTO_REGNO"),
                  QStringLiteral("AUTO_CHASSIS"), QStringLiteral("AUTO_MOTOR"), QStringLiteral("AUTO_LOAD"),
                  QStringLiteral("AUTO_TIRES"), QStringLiteral("AUTO_MILEAGE"), QStringLiteral("ITEM_TYPE")});
        move(QStringLiteral("CLIENT_NOW"), QStringLiteral("CONTR_NOW"));
        move(QStringLiteral("OWN_DAYS"), QStringLiteral("OWN_DAYS"));
        fillShopDetails(false);
        loadLogo();

        const QString minInt = var(QStringLiteral("MIN_INTEREST"));
        const QString minInt2 = var(QStringLiteral("MIN_INTEREST2"));
        setHtml(QStringLiteral("MIN_INTEREST_TEXT"), minInt.isEmpty() || isZeroText(minInt) ? QString()
                : QStringLiteral("Минимална лихва по заема: <b>%1</b>.").arg(EscapeValue(MoneyText(minInt))));
        setHtml(QStringLiteral("MIN_INTEREST2_TEXT"), minInt2.isEmpty() || isZeroText(minInt2) ? QString()
                : QStringLiteral("Минимална такса по заема: <b>%1</b>.").arg(EscapeValue(MoneyText(minInt2))));
        setHtml(QStringLiteral("INTEREST3"), interest3(var(QStringLiteral("TAX2_RATE")), var(QStringLiteral("MIN_INTEREST3"))));
        const QString penaltyInfo = take(QStringLiteral("PENALTY_INFO"));
        if (!penaltyInfo.isEmpty()) {
            setHtml(QStringLiteral("OTHER_CONDITIONS"),
                    QStringLiteral(" При забава или неизпълнение заемателят дължи такса просрочие в размер на <b>") +
                        EscapeValue(penaltyInfo) + QStringLiteral("</b>."));
            if (var(QStringLiteral("ITEM_STATUS")).isEmpty()) set(QStringLiteral("ITEM_STATUS"), QStringLiteral("няма въведени."));
        } else {
            set(QStringLiteral("OTHER_CONDITIONS"), QString());
        }
        const QString storage = take(QStringLiteral("STORAGE_INFO"));
        set(QStringLiteral("STORAGE_INFO"), storage.isEmpty() ? QStringLiteral(" на място в обекта.") : storage);
        QString type = var(QStringLiteral("ITEM_TYPE")).trimmed();
        if (type == u"4" || type == u"5" || type == u"10") type = QStringLiteral("3");
        set(QStringLiteral("ITEM_INFO_TYPE"), type);
    }

    std::optional<TRepDocument> build(const QString& key, const QVariant& arg);
    std::optional<TRepDocument> buildContract(const QString& key);
    std::optional<TRepDocument> buildTicket(const QString& key);
    std::optional<TRepDocument> buildAdvance();
    std::optional<TRepDocument> buildPOrder();
    std::optional<TRepDocument> buildROrder();
    std::optional<TRepDocument> orderDocument(const QString& templateKey, const QString& sheetTypeKey);
    std::optional<TRepDocument> buildNotice();
    std::optional<TRepDocument> buildSaleNote(const QVariant& arg);
    std::optional<TRepDocument> buildInvoice(const QVariant& arg);
    std::optional<TRepDocument> buildCredit();
    std::optional<TRepDocument> buildSimple(const QString& key, TRepPaper paper, const QStringList& names,
                                            const QList<QPair<QString, QString>>& renamed);

    // One sheet kind for the form and the page of the template.
    std::optional<TRepDocument> single(const QString& key, Form f, const QString& page = QString())
    {
        const auto pg = pages(key);
        if (!error.isEmpty()) return std::nullopt;
        TRepDocument doc;
        doc.sheets << sheetFor(f, expand(pg.value(page)));
        if (!error.isEmpty()) return std::nullopt;
        return doc;
    }
};

std::optional<TRepDocument> TdmRep::Impl::buildContract(const QString& key)
{
    prefix = QStringLiteral("CONTRACT::");
    fillContract(key == u"REP_CONTRACT1");
    const Form f = sheetForm(true);
    if (f == Form::Invalid) return std::nullopt;
    auto doc = single(key, f);
    if (doc) doc->copies = copies();
    return doc;
}

std::optional<TRepDocument> TdmRep::Impl::buildTicket(const QString& key)
{
    prefix = QStringLiteral("CONTRACT::");
    barcode();
    fillTicketCommon();
    const bool annex = key == u"REP_LOANANNEX";
    if (annex) {
        moveSame({QStringLiteral("ADDON_DATE"), QStringLiteral("ADDON_AMT"), QStringLiteral("ADDON_AMT_LITERAL"),
                  QStringLiteral("ANNEX_TERM"), QStringLiteral("ANNEX_TOTAL"), QStringLiteral("ANNEX_TOTAL_SPELL"),
                  QStringLiteral("ANNEX_AMT"), QStringLiteral("ANNEX_AMT_SPELL"), QStringLiteral("ANNEX_OVERDUE"),
                  QStringLiteral("ANNEX_INTEREST_SUM"), QStringLiteral("ANNEX_INTERESTSUM_SPELL"),
                  QStringLiteral("ANNEX_TAXRATE"), QStringLiteral("ANNEX_TAXRATE_SPELL"),
                  QStringLiteral("ANNEX_TAXRATE2"), QStringLiteral("ANNEX_TAXRATE2_SPELL")});
        setHtml(QStringLiteral("ANNEX_INTEREST3"),
                interest3(var(QStringLiteral("ANNEX_TAXRATE2")), var(QStringLiteral("MIN_INTEREST3"))));
    }
    const Form f = sheetForm(false);
    set(QStringLiteral("USE_DEKLARACIA"), config(QStringLiteral("USE_DEKLARACIA")).trimmed());
    if (f == Form::Invalid) return std::nullopt;
    const auto pg = pages(key);
    if (!error.isEmpty()) return std::nullopt;
    TRepDocument doc;
    doc.sheets << sheetFor(f, expand(pg.value(QStringLiteral("ticket"))));
    if (!annex && var(QStringLiteral("USE_DEKLARACIA")) == u"1")
        doc.sheets << sheetFor(f, expand(pg.value(QStringLiteral("declaration"))));
    if (!error.isEmpty()) return std::nullopt;
    doc.copies = copies();
    return doc;
}

std::optional<TRepDocument> TdmRep::Impl::buildAdvance()
{
    prefix = QStringLiteral("ADVANCE::");
    barcode();
    move(QStringLiteral("CONTRACT_NO"), QStringLiteral("CONTR_NO"));
    move(QStringLiteral("CONTRACT_DATE"), QStringLiteral("CONTR_DATE"));
    clientBlock(true);
    moveSame({QStringLiteral("PMT_AMT"), QStringLiteral("PMT_AMT_LITERAL")});
    fillShopDetails(false);
    loadLogo();
    const Form f = sheetForm(false);
    if (f == Form::Invalid) return std::nullopt;
    auto doc = single(QStringLiteral("REP_ADVANCE"), f);
    if (doc) doc->copies = copies();
    return doc;
}

std::optional<TRepDocument> TdmRep::Impl::buildPOrder()
{
    prefix = QStringLiteral("PORDER::");
    barcode();
    move(QStringLiteral("CLIENT_NAME"), QStringLiteral("CLNAME"));
    const QString no = take(QStringLiteral("CONTRACT_NO"));
    const QString date = take(QStringLiteral("CONTRACT_DATE"));
    QString breakdown;
    double principal = 0;
    if (ParseNumber(take(QStringLiteral("LOANPRINCIPAL")), &principal) && principal > 0)
        breakdown = QStringLiteral("главница: %1;").arg(MoneyWithSymbol(principal));
    // every amount as MoneyWithSymbol writes it: "25.00 лв"
    const char* parts[][2] = {{"INTEREST", "%1 лихви: %2;"},
                              {"INTEREST2", "%1 такси: %2;"},
                              {"INTEREST3", "%1 такса управление: %2;"},
                              {"INTEREST4", "%1 неустойки: %2;"}};
    for (const auto& part : parts) {
        const QString v = take(QString::fromLatin1(part[0]));
        if (!v.isEmpty() && v != u"0.00") breakdown = QString::fromUtf8(part[1]).arg(breakdown, MoneyText(v));
    }
    // what was paid for: a contract, unless the caller names it (a consumer credit)
    const QString about = take(QStringLiteral("TITLE"), QStringLiteral("Плащане по договор № "));
    set(QStringLiteral("POPMTABOUT"), about + no + QStringLiteral(" / ") + date +
                                          QStringLiteral("; ") + breakdown + u' ' + take(QStringLiteral("COMPLETE")) +
                                          [&] {
                                              const QString note = take(QStringLiteral("CURRENCY_NOTE"));
                                              return note.isEmpty() ? QString() : u' ' + note;
                                          }());
    move(QStringLiteral("SUMMARYPAID"), QStringLiteral("POCASHAMOUNT"));
    move(QStringLiteral("SUMMARYPAIDSPELL"), QStringLiteral("POCASHSPELL"));
    const QString pmtDate = take(QStringLiteral("PMT_DATE"));
    set(QStringLiteral("POMORENOTES"), QStringLiteral("Лихвата е пресметната до ") + pmtDate +
                                           QStringLiteral(" (бр. дни ") + take(QStringLiteral("DAYS")) + u')');
    moveSame({QStringLiteral("PONUMBER"), QStringLiteral("NOW_TIME")});
    // put by the callers: the day the paper was issued (one printed again keeps it)
    const QDate issued = QDate::fromString(take(QStringLiteral("NOW_DATE")), QStringLiteral("dd.MM.yyyy"));
    fillShopDetails(true);
    set(QStringLiteral("PO_DATE"), FormatDate(issued.isValid() ? issued : QDate::currentDate()));
    return orderDocument(QStringLiteral("REP_PORDER"), QStringLiteral("PORDER_SHEET_TYPE"));
}

// A cash order: one sheet on the paper the shop chose for that kind of order.
std::optional<TRepDocument> TdmRep::Impl::orderDocument(const QString& templateKey, const QString& sheetTypeKey)
{
    const TRepPaper paper = orderPaper(sheetTypeKey);
    const auto pg = pages(templateKey);
    if (!error.isEmpty()) return std::nullopt;
    TRepSheet s;
    s.paper = paper;
    s.basePointSize = paper == TRepPaper::A4 ? 9 : 8;
    s.sideNote = ProgramCreditLine();
    s.html = expand(pg.value(QString()));
    if (!error.isEmpty()) return std::nullopt;
    TRepDocument doc;
    doc.sheets << s;
    return doc;
}

std::optional<TRepDocument> TdmRep::Impl::buildROrder()
{
    prefix = QStringLiteral("RORDER::");
    move(QStringLiteral("CLIENT_NAME"), QStringLiteral("CLNAME"));
    move(QStringLiteral("CLIENT_ADDRESS"), QStringLiteral("ROADDRESS"));
    move(QStringLiteral("CONTRACT_NO"), QStringLiteral("CONTR_NO"));
    move(QStringLiteral("CONTRACT_DATE"), QStringLiteral("CONTR_DATE"));
    move(QStringLiteral("LOAN"), QStringLiteral("LOAN"));
    move(QStringLiteral("LOAN_SPELL"), QStringLiteral("LOANSPELL"));
    move(QStringLiteral("CLIENT_LKNO"), QStringLiteral("CLLKNO"));
    move(QStringLiteral("CLIENT_MVR_CITY"), QStringLiteral("CLMVRCITY"));
    move(QStringLiteral("CLIENT_LK_DATE"), QStringLiteral("CLLKDATE"));
    moveSame({QStringLiteral("RONUMBER"), QStringLiteral("NOW_DATE"), QStringLiteral("NOW_TIME")});
    set(QStringLiteral("TITLE"), take(QStringLiteral("TITLE"), QStringLiteral("Заем по договор №")));
    fillShopDetails(true);
    return orderDocument(QStringLiteral("REP_RORDER"), QStringLiteral("RORDER_SHEET_TYPE"));
}

std::optional<TRepDocument> TdmRep::Impl::buildNotice()
{
    prefix = QStringLiteral("NOTIFICATION::");
    move(QStringLiteral("CONTRACT_NO"), QStringLiteral("CONTR_NO"));
    move(QStringLiteral("CONTRACT_DATE"), QStringLiteral("CONTR_DATE"));
    moveSame({QStringLiteral("ITEM_NAME"), QStringLiteral("SALE_DATE")});
    fillShopDetails(false);
    return buildSimple(QStringLiteral("REP_QUITTANCE"), TRepPaper::A5Landscape, {}, {});
}

std::optional<TRepDocument> TdmRep::Impl::buildSaleNote(const QVariant& arg)
{
    fillShopDetails(false);
    const auto good = src->SoldGood(arg.toInt());
    if (!good) {
        error = QStringLiteral("Продадената стока не е намерена. Стоковата разписка не е отпечатана.");
        return std::nullopt;
    }
    set(QStringLiteral("RECV_COMPANY"), good->buyer);
    set(QStringLiteral("RECV_ADDRESS"), good->buyerAddress);
    set(QStringLiteral("RECV_TAXNO"), good->buyerEgn);
    set(QStringLiteral("SEND_COMPANY"), var(QStringLiteral("CI_COMPANY")));
    set(QStringLiteral("SEND_ADDRESS"), var(QStringLiteral("CI_ADDRESS")));
    set(QStringLiteral("SEND_TAXNO"), var(QStringLiteral("BULSTAT")));
    set(QStringLiteral("ITEM"), good->description);
    set(QStringLiteral("ITEM_PRICE"), FormatMoney(good->soldPrice));
    set(QStringLiteral("ITEM_COUNT"), QStringLiteral("1"));
    double v = 0;
    if (!ParseNumber(config(QStringLiteral("VAT")), &v) || !std::isfinite(v)) v = 0;
    // net rounded, VAT the rest: the two lines add up to the price printed
    const Goods::TSaleNote note = Goods::SaleNoteFigures(good->soldPrice, v);
    set(QStringLiteral("VAT"), FormatMoney(note.vat));
    set(QStringLiteral("SUM_GROSS"), FormatMoney(good->soldPrice));
    const QString inclVat = config(QStringLiteral("BELEJKA_VAT"));
    set(QStringLiteral("SUM_TOTAL"), FormatMoney(inclVat == u"1" ? note.net : good->soldPrice));
    set(QStringLiteral("INCLUDE_VAT"), inclVat);
    set(QStringLiteral("DOC_NUM"), good->belezhkaNomer);
    auto doc = buildSimple(QStringLiteral("belejka"), TRepPaper::A4, {}, {});
    if (doc) doc->sheets.first().sideNote = ProgramCreditLine();
    return doc;
}

std::optional<TRepDocument> TdmRep::Impl::buildInvoice(const QVariant& arg)
{
    prefix = QStringLiteral("PRN_INVOICE:");
    const auto opt = [this](const QString& key) { return src->Setting(key).value_or(QString()); };
    set(QStringLiteral("CI_COMPANY"), opt(QStringLiteral("clientinfo\\company")));
    set(QStringLiteral("CI_SITE"), opt(QStringLiteral("clientinfo\\site")));
    set(QStringLiteral("CI_ADDRESS"), opt(QStringLiteral("clientinfo\\address")));
    set(QStringLiteral("CI_CITY"), opt(QStringLiteral("clientinfo\\city")));
    QString vatNum = config(QStringLiteral("VATNUM"));
    if (vatNum.isEmpty()) vatNum = opt(QStringLiteral("clientinfo\\vat_num"));
    set(QStringLiteral("CI_BULSTAT"), VatNumberDigits(vatNum));
    QString taxNo = config(QStringLiteral("BULSTAT"));
    if (taxNo.isEmpty()) taxNo = opt(QStringLiteral("clientinfo\\bulstat"));
    set(QStringLiteral("CI_TAXNO"), taxNo);
    set(QStringLiteral("CI_CLNAME"), config(QStringLiteral("MANAGER")));

    const QList<QPair<const char*, const char*>> names = {
        {"INVOICEFIRMPERSON", "IFIRMPERSON"}, {"INVOICENOTIFY", "NOTIFY"}, {"INVOICENOTIFNUM", "INVNUM"},
        {"INVOICENOTIFDATE", "INVNOTIFDATE"}, {"INVOICENO", "INOMER"}, {"INVOICEDATE", "IDATA"},
        {"INVOICEPLACE", "IPLACE"}, {"INVOICEDNUM", "IDNUM"}, {"INVOICEBULSTAT", "IBULSTAT"},
        {"INVOICECITY", "ICITY"}, {"INVOICEADDRESS", "IADDRESS"}, {"INVOICEMOL", "IMOL"},
        {"INVOICE_EIK", "EIKVAT"}, {"INVOICE_VAT", "DVAT"}, {"INVOICECASHSIZE", "CASHSIZE"},
        {"INVOICECREATOR", "INVOICE_CREATOR"}, {"INVOICERECIEVER", "IRECIEVER"},
        {"INVOICE_LADATA", "LA_DATA"}, {"INVOICELKNO", "ILKNO"}, {"INVOICEMVR", "IMVR"},
        {"INVOICECRDPUB", "ICRDPUB"}, {"INVOICESECOND_VAT", "SV"}, {"INVOICE_NCVAT", "NONCHARGE_VAT"},
        {"INVOICE_RQVAT", "RQVAT"}, {"INVOICE_RQDETAIL", "RQDETAIL"}, {"INVOICE_NEWVEHICLE", "NEWVEHICLE"},
        {"INVOICE_NVDETAIL", "NVDETAIL"}, {"INVOICESPCASH", "CASH_SPELL"}, {"INVOICESUM", "TOTAL"},
        {"INVOICEVAT", "VAT"}, {"INVOICEGRTOT", "GROSS_TOTAL"}, {"INVOICEIN_CASH", "IN_CASH"},
        {"INVOICEBANK", "BANK"}, {"INVOICEBCODE", "BCODE"}, {"INVOICEBACCOUNT", "BACCOUNT"}};
    for (const auto& n : names) move(QString::fromLatin1(n.first), QString::fromLatin1(n.second));
    set(QStringLiteral("IBULSTAT"), VatNumberDigits(var(QStringLiteral("IBULSTAT"))));
    // the sums stand in a cell of their own beside the symbol's: two decimals too
    for (const QString& name : {QStringLiteral("TOTAL"), QStringLiteral("VAT"), QStringLiteral("GROSS_TOTAL")}) {
        double v = 0;
        if (ParseNumber(var(name).trimmed(), &v)) set(name, FormatMoney(v));
    }
    // The sale date replaces the invoice date when the caller gives one.
    if (HasCallParam(prefix + QStringLiteral("INVOICESELLDATE")))
        move(QStringLiteral("INVOICESELLDATE"), QStringLiteral("IDATA"));
    set(QStringLiteral("IVCP"), take(QStringLiteral("PSONLYCOPY"), QStringLiteral("0")));
    set(QStringLiteral("IVDOCSIZE"), QStringLiteral("1"));
    set(QStringLiteral("IVNCP"), QStringLiteral("0"));

    QList<TRepRow> rows;
    int lines = 0, n = 0;
    for (const TInvoiceRow& r : src->InvoiceRows(arg.toInt())) {
        lines += r.text.size() < 45 ? 1 : 2;
        rows << TRepRow{{QStringLiteral("NOMER"), {QString::number(++n)}},
                        {QStringLiteral("DETAIL_TEXT"), {r.text}},
                        {QStringLiteral("DETAIL_MEAS"), {r.meas}},
                        {QStringLiteral("DETAIL_QTY"), {FormatNumber(r.qty)}},
                        {QStringLiteral("DETAIL_PRICE"), {FormatMoney(r.price)}},
                        {QStringLiteral("DETAIL_SUM"), {FormatMoney(roundx(2, r.qty * r.price))}}};
    }
    for (int i = lines; i < 8; ++i)
        rows << TRepRow{{QStringLiteral("NOMER"), {}}, {QStringLiteral("DETAIL_TEXT"), {QStringLiteral(" ")}},
                        {QStringLiteral("DETAIL_MEAS"), {}}, {QStringLiteral("DETAIL_QTY"), {}},
                        {QStringLiteral("DETAIL_PRICE"), {}}, {QStringLiteral("DETAIL_SUM"), {}}};
    datasets.insert(QStringLiteral("ROWS"), rows);
    set(QStringLiteral("LINE_COUNT"), QString::number(lines));
    set(QStringLiteral("MORE_PAGES"), lines > 34 ? QStringLiteral("yes") : QString());
    set(QStringLiteral("NUM_PAGES"), QString::number((lines + 33) / 34));
    set(QStringLiteral("PAGER"), QStringLiteral("0"));

    const auto pg = pages(QStringLiteral("invoice2007"));
    if (!error.isEmpty()) return std::nullopt;
    const QString body = pg.value(QString());
    auto invoice = [&](bool original) {
        set(QStringLiteral("ORIGINAL"), original ? QStringLiteral("1") : QString());
        return expand(body);
    };
    auto sheet = [&](const QString& html) {
        TRepSheet s;
        s.paper = TRepPaper::A4;
        s.basePointSize = 7.5;
        s.sideNote = ProgramCreditLine();
        s.pageNumbers = true;
        s.html = html;
        return s;
    };
    const QString cut = QStringLiteral("<p style=\"margin-top:10px; margin-bottom:10px\">"
                                       "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -"
                                       " - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -</p>");
    TRepDocument doc;
    const bool copyOnly = var(QStringLiteral("IVCP")) == u"1";
    const bool halfSheet = var(QStringLiteral("IVDOCSIZE")) == u"1";
    const bool moreCopies = var(QStringLiteral("IVNCP")) == u"1";
    if (copyOnly) {
        doc.sheets << sheet(invoice(false));                               // page 3
    } else if (halfSheet) {
        doc.sheets << sheet(invoice(true) + cut + invoice(false));        // page 1
        if (moreCopies) doc.sheets << sheet(invoice(false));              // page 3
    } else {
        doc.sheets << sheet(invoice(true)) << sheet(invoice(false));       // pages 2, 3
        if (moreCopies) doc.sheets << sheet(invoice(false));              // page 4
    }
    if (!error.isEmpty()) return std::nullopt;
    return doc;
}

std::optional<TRepDocument> TdmRep::Impl::buildCredit()
{
    prefix = QStringLiteral("CREDIT::");
    moveSame({QStringLiteral("CREDIT_NO"), QStringLiteral("CREDIT_DATE")});
    move(QStringLiteral("CLIENT_NOW"), QStringLiteral("CREDIT_NOW"));
    clientBlock(false);
    // The credit has no single end date or term; the articles that name them
    // leave a line to fill in unless the caller gives the values.
    const QString blank = QStringLiteral("..............");
    for (const char* n : {"CONTR_END", "CONTR_TERM", "OWN_DAYS"})
        set(QString::fromLatin1(n), take(QString::fromLatin1(n), blank));
    const TCreditData credit = src->Credit(take(QStringLiteral("CREDIT_ID")).toInt());
    set(QStringLiteral("ITEMDESC"), credit.items.join(QStringLiteral(", ")));
    static const char* typeTexts[] = {"За срока на договора", "Месечна (30дни)", "Дневна", "Сложна (период=срока)",
                                      "Фиксирана сума"};
    QList<TRepRow> rows;
    double active = 0, interest = 0;
    for (const TCreditLoan& l : credit.openLoans) {
        // what is due at the end of the loan's term, by the credit's one rule
        TCreditLoanRow row;
        row.date = l.date;
        row.amount = l.amount;
        row.active = l.activeAmount;
        row.term = l.term;
        row.rate = l.interest;
        row.way = l.interestType;
        const double due = CreditLoanInterest(row, l.date.addDays(l.term), roundx(2, l.activeAmount));
        active += l.activeAmount;
        interest += due;
        const QString typeText = l.interestType >= 0 && l.interestType < 5
                                     ? QString::fromUtf8(typeTexts[l.interestType]) : QString();
        rows << TRepRow{{QStringLiteral("LOAN_DATE"), {FormatDate(l.date)}},
                        {QStringLiteral("LOAN_AMOUNT"), {FormatMoney(l.amount)}},
                        {QStringLiteral("LOAN_ACTIVE_AMOUNT"), {FormatMoney(roundx(2, l.activeAmount + due))}},
                        {QStringLiteral("LOAN_TERM"), {QString::number(l.term)}},
                        {QStringLiteral("INTEREST_TYPE_D"), {typeText}},
                        {QStringLiteral("INTEREST"), {FormatMoney(l.interest)}}};
    }
    datasets.insert(QStringLiteral("LOANS"), rows);
    set(QStringLiteral("LOAN_COUNT"), QString::number(credit.openLoans.size()));
    set(QStringLiteral("LOANSPELL"), MoneyInWords(roundx(2, active)));
    set(QStringLiteral("INTSUM"), FormatMoney(roundx(2, interest)));
    fillShopDetails(false);
    const Form f = sheetForm(true);
    if (f == Form::Invalid) return std::nullopt;
    auto doc = single(QStringLiteral("REP_CREDIT"), f);
    if (doc) doc->copies = copies();
    return doc;
}

std::optional<TRepDocument> TdmRep::Impl::buildSimple(const QString& key, TRepPaper paper, const QStringList& names,
                                                      const QList<QPair<QString, QString>>& renamed)
{
    moveSame(names);
    for (const auto& r : renamed) move(r.first, r.second);
    const auto pg = pages(key);
    if (!error.isEmpty()) return std::nullopt;
    TRepSheet s;
    s.paper = paper;
    s.basePointSize = paper == TRepPaper::A5Landscape ? 9 : 10;
    s.html = expand(pg.value(QString()));
    if (!error.isEmpty()) return std::nullopt;
    TRepDocument doc;
    doc.sheets << s;
    return doc;
}

std::optional<TRepDocument> TdmRep::Impl::build(const QString& key, const QVariant& arg)
{
    if (key == u"REP_CONTRACT" || key == u"REP_CONTRACT1") return buildContract(key);
    if (key == u"REP_LOANTICKET" || key == u"REP_LOANANNEX") return buildTicket(key);
    if (key == u"REP_ADVANCE") return buildAdvance();
    if (key == u"REP_PORDER") return buildPOrder();
    if (key == u"REP_RORDER") return buildROrder();
    if (key == u"REP_QUITTANCE") return buildNotice();
    if (key == u"belejka") return buildSaleNote(arg);
    if (key == u"invoice2007") return buildInvoice(arg);
    if (key == u"REP_CREDIT") return buildCredit();
    if (key == u"REP_OG_SUM") {
        prefix = QStringLiteral("PRINT_SUM:");
        return buildSimple(key, TRepPaper::A4,
                           {QStringLiteral("TITLE"), QStringLiteral("SUM"), QStringLiteral("ST_DATE"), QStringLiteral("END_DATE")}, {});
    }
    if (key == u"REP_CASHBALANCE") {
        prefix = QStringLiteral("CBAL:");
        const QList<QPair<QString, QString>> renamed = {
            {"START_DATE", "STDATE"}, {"END_DATE", "ENDDATE"}, {"OB_KREDIT", "KREDIT"}, {"OB_DEBITOLD", "DEBITOLD"},
            {"OB_CYCLE", "CYCLE"}, {"OB_NOTOBTAINED", "NOTOBTAINED"}, {"OB_OBTAINED", "OBTAINED"},
            {"OB_SOLDNEW", "SOLDNEW"}, {"OB_OBTAINEDNEW", "OBTAINEDNEW"}, {"OB_SOLDOLD", "SOLDOLD"},
            {"OB_OBTAINEDOLD", "OBTAINEDOLD"}, {"OB_SCRAP", "OBSCRAP"}, {"PA_CASHIN", "CASHIN"},
            {"PA_CASHOUT", "CASHOUT"}, {"PA_EXPENSES", "EXPENSES"}, {"PA_SALESSUM", "SALESSUM"},
            {"PA_SALESGAIN", "SALESGAIN"}, {"PA_CONTRACTSRETURNED", "CONTRACTSRETURNED"},
            {"PA_INTEREST", "INTEREST"}, {"PA_INTEREST2", "INTEREST2"}, {"PA_TOTALGAIN", "TOTALGAIN"},
            {"BEG_STARTCASH", "STARTCASH"}, {"BEG_STARTACTIVES", "STARTACTIVES"}, {"BEG_STARTSTOCK", "STARTSTOCK"},
            {"END_ENDCASH", "ENDCASH"}, {"END_ENDACTIVES", "ENDACTIVES"}, {"END_ENDSTOCK", "ENDSTOCK"}};
        return buildSimple(key, TRepPaper::A4Landscape, {QStringLiteral("OBEKT")}, renamed);
    }
    error = QStringLiteral("Непознат документ \"%1\". Няма какво да бъде отпечатано.").arg(key);
    return std::nullopt;
}

TdmRep::TdmRep(TRepSource* source, QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    d->q = this;
    d->src = source;
    g_instance = this;
}

TdmRep::~TdmRep() = default;

TdmRep* TdmRep::instance()
{
    return g_instance.data();
}

QStringList TdmRep::DocumentKeys()
{
    QStringList keys;
    for (const auto& e : kDocuments) keys << QString::fromLatin1(e.key);
    return keys;
}

QString TdmRep::VariableText(const QString& name) const
{
    auto it = Variables.constFind(name);
    if (it != Variables.constEnd()) return it->text;
    if (SecondResolver)
        if (auto v = SecondResolver(name)) return *v;
    if (auto v = CurrencyVariable(name)) return *v;
    return QString::fromLatin1(kNotSet);
}

std::optional<TRepDocument> TdmRep::BuildDocument(const QString& key, const QVariant& arg, QString* error)
{
    Variables.clear();
    d->datasets.clear();
    d->images.clear();
    d->error.clear();
    d->prefix.clear();
    LastDocumentIndex = DocumentKeys().indexOf(key);
    auto doc = d->build(key, arg);
    if (!doc) {
        if (error) *error = d->error;
        return std::nullopt;
    }
    doc->key = key;
    doc->title = QString::fromUtf8(kDocuments[LastDocumentIndex].title);
    doc->images = d->images;
    return doc;
}

bool TdmRep::PrintDocument(const QString& key, const QVariant& arg)
{
    QString error;
    const auto doc = BuildDocument(key, arg, &error);
    if (!doc) {
        Messages().message(MsgKind::Error, error);
        return false;
    }
    if (!ShowPreview) {
        Messages().message(MsgKind::Error, QStringLiteral("Прегледът на документи не е достъпен."));
        return false;
    }
    ShowPreview(*doc);
    return true;
}

QString TdmRep::ContractDocumentKey(bool pawnTicketForm)
{
    if (pawnTicketForm) return QStringLiteral("REP_LOANTICKET");
    const QString type = d->src->Config(QStringLiteral("CONTRACT_TYPE"), QString()).trimmed();
    if (type.isEmpty() || type == u"0") return QStringLiteral("REP_CONTRACT");
    if (type == u"1") return QStringLiteral("REP_CONTRACT1");
    return {};
}

bool TdmRep::PrintContract(bool pawnTicketForm)
{
    const QString key = ContractDocumentKey(pawnTicketForm);
    if (key.isEmpty()) {
        Messages().message(MsgKind::Error,
                           QStringLiteral("Документът не може да бъде отпечатан: непознат тип на договора за залог "
                                          "\"%1\" (настройка \"Формат на бланка\").")
                               .arg(d->src->Config(QStringLiteral("CONTRACT_TYPE"), QString())));
        return false;
    }
    return PrintDocument(key);
}
