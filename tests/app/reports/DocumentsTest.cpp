// Every printed document rendered to PDF and read back as text.
#include "AppGlobals.h"
#include "AmountInWords.h"
#include "CallParams.h"
#include "MessageSink.h"
#include "documents/PrintCommand.h"
#include "documents/dmRep.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Board = QList<QPair<QString, QString>>;

// Stays at zero pages and an empty list when pdfinfo gives nothing readable, so a failed tool
// shows up as a failed comparison.
struct PdfInfo {
    int pages = 0;
    QList<QSizeF> sizes;   // points
};

// Waits up to a minute and returns what the program wrote to standard output. A program that can't
// be started gives an empty string, which the callers then report as missing text or pages.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of the PDF with every run of white space made one blank.
QString pdfText(const QString& file)
{
    // The dash sends the text to standard output, where run() collects it; -layout keeps what
    // stands side by side on the page on one line.
    QString t = run("pdftotext", {"-layout", file, "-"});
    return t.replace(QRegularExpression("\\s+"), " ");
}

PdfInfo pdfInfo(const QString& file)
{
    PdfInfo info;
    // The page range makes pdfinfo write one numbered size line for each page, the form the
    // pattern below looks for. Sizes are thus known for the first fifty pages, while the page
    // count covers the whole file.
    const QString out = run("pdfinfo", {"-f", "1", "-l", "50", file});
    static const QRegularExpression pages("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption);
    // Takes a line such as "Page 1 size: 595.28 x 841.89 pts" apart into width and height. The
    // multiline option lets the pattern start at any line of the output.
    static const QRegularExpression size("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts", QRegularExpression::MultilineOption);
    // Without a match the captured text is empty and converts to 0.
    info.pages = pages.match(out).captured(1).toInt();
    for (auto it = size.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        info.sizes << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return info;
}

// Paper sizes in points, 72 to the inch: 210 mm / 25.4 * 72 = 595.3 and 297 mm gives 841.9. The
// names ending in L are landscape, with width and height exchanged.
const QSizeF kA4(595.3, 841.9), kA5(419.5, 595.3), kA4L(841.9, 595.3), kA5L(595.3, 419.5);

bool sameSize(const QSizeF& a, const QSizeF& b)
{
    // Two points are about 0.7 mm, enough for rounding in the PDF and far less than the difference
    // between A4 and A5. Orientation matters, as width is compared with width.
    return qAbs(a.width() - b.width()) < 2 && qAbs(a.height() - b.height()) < 2;
}

// Gives each test an in-memory source for settings, configuration and rows, and an empty board of
// call parameters. A test fills both, lets render() build the PDF and compares the text read back
// from it. The board and the message handler are global, so they are cleared or restored around
// each test.
class Documents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The board outlives a test, so values that an earlier one left unread would print here.
        ClearCallParams();
        ASSERT_TRUE(dir.isValid());
        source.settings = {{"clientinfo\\company", "Залог Експрес ООД"},
                           {"clientinfo\\city", "Пловдив"},
                           {"clientinfo\\address", "ул. Иван Вазов 12"},
                           {"clientinfo\\site", "Централен"}};
        source.config = {{"BULSTAT", "203040506"}, {"MANAGER", "Петър Петров"}, {"SHEET_TYPE", "0"}};
        saved = Messages().message;
        // The handler holds this fixture's address, so TearDown has to put the former one back
        // before the fixture is destroyed.
        Messages().message = [this](MsgKind, const QString& text) { messages << text; };
    }
    void TearDown() override { Messages().message = saved; }

    void put(const QString& prefix, const Board& board)
    {
        // The prefix and the name are simply joined: "CONTRACT::" and "LOAN" give
        // "CONTRACT::LOAN". The prefix therefore carries its own colons, one or two as the
        // document expects.
        for (const auto& v : board) PutCallParam(prefix + v.first, v.second);
    }

    // Builds and renders the document; the PDF's path, or empty with a test failure.
    QString render(const QString& key, const QVariant& arg = {})
    {
        // A new TdmRep for each document keeps variables of the former one out; only source and
        // the board carry over.
        TdmRep rep(&source);
        QString error;
        const auto doc = rep.BuildDocument(key, arg, &error);
        EXPECT_TRUE(doc.has_value()) << key.toStdString() << ": " << error.toStdString();
        // The expectation above doesn't end the method, so this return is what keeps an empty
        // document from being used.
        if (!doc) return {};
        // Kept in the fixture because the document itself ends with this method.
        lastCopies = doc->copies;
        // REP_KEEP_DIR keeps the rendered files for looking at them
        const QString keep = qEnvironmentVariable("REP_KEEP_DIR");
        // The counter tells apart several renders of one key within a test. It starts again in
        // each test, so in a kept folder a later REP_LOANTICKET1.pdf replaces an earlier one.
        const QString file = (keep.isEmpty() ? dir.path() : keep) + "/" + key + QString::number(++counter) + ".pdf";
        EXPECT_TRUE(RenderDocumentToPdf(*doc, file, &error)) << error.toStdString();
        // The path is returned even when rendering failed; only a document that couldn't be built
        // gives an empty one.
        return file;
    }

    // Letter-spaced titles ("Ф А К Т У Р А") come back from the PDF without
    // their blanks, so a phrase also counts when it matches with no blanks at all.
    void expectText(const QString& file, const QStringList& wanted)
    {
        const QString text = pdfText(file);
        // "Ф А К Т У Р А" becomes "ФАКТУРА" both here and in the wanted phrase, so the two agree
        // however the PDF spaces the letters.
        QString bare = text;
        bare.remove(' ');
        for (const QString& w : wanted) {
            QString norm = w;
            // The wanted phrase gets the same white space as pdfText() produces; a line break or
            // double blank in it would otherwise never match.
            norm.replace(QRegularExpression("\\s+"), " ");
            QString bareWanted = norm;
            bareWanted.remove(' ');
            EXPECT_TRUE(text.contains(norm) || bare.contains(bareWanted))
                << "missing: " << w.toStdString() << "\nin: " << text.toStdString();
        }
    }

    QTemporaryDir dir;
    TMemoryRepSource source;
    QStringList messages;
    std::function<void(MsgKind, const QString&)> saved;
    // Number of the last rendered file within the current test.
    int counter = 0;
    int lastCopies = 0;
};

// The client block shared by the ticket, the advance receipt and the credit; each of them adds its
// own values behind it.
const Board kClient = {{"CLIENT_NAME", "Иван Петров Иванов"}, {"CLIENT_EGN", "8001011234"},
                       {"CLIENT_CITY", "Асеновград"},        {"CLIENT_ADDRESS", "ул. Роза 5"},
                       {"CLIENT_PHONE", "0888123456"},       {"CLIENT_LKNO", "645123987"},
                       {"CLIENT_MVR_INST", "МВР"},           {"CLIENT_MVR_CITY", "Пловдив"},
                       {"CLIENT_LK_DATE", "12.3.2020"}};

// The values of a loan of 250.00 with 25.00 interest, as the text the board holds. Amounts in
// words come from MoneyToWords, so the expected "двеста и петдесет лева" checks that function too.
Board ticketBoard()
{
    Board b = kClient;
    b << qMakePair(QString("CONTRACT_NO"), QString("1234")) << qMakePair(QString("CONTRACT_DATE"), QString("5.2.2024"))
      << qMakePair(QString("CLIENT_NOW"), QString("5.2.2024 10:15:00"))
      << qMakePair(QString("LOAN"), QString("250.00")) << qMakePair(QString("LOAN_SPELL"), MoneyToWords(250))
      << qMakePair(QString("INTEREST_SUM"), QString("25.00лв")) << qMakePair(QString("INTERESTSUM_SPELL"), MoneyToWords(25))
      << qMakePair(QString("INTEREST_INFO"), QString("10.00% на месец"))
      << qMakePair(QString("MIN_INTEREST"), QString("5")) << qMakePair(QString("MIN_INTEREST2"), QString("0"))
      << qMakePair(QString("TAXRATE"), QString("3.00")) << qMakePair(QString("TAXRATE2"), QString("2.50"))
      << qMakePair(QString("MIN_INTEREST3"), QString("1.00"))
      << qMakePair(QString("TOTAL"), QString("280.50")) << qMakePair(QString("TOTAL_SPELL"), MoneyToWords(280.5))
      << qMakePair(QString("CONTR_TERM"), QString("30")) << qMakePair(QString("CONTR_END"), QString("6.3.2024"))
      << qMakePair(QString("OWN_DAYS"), QString("7")) << qMakePair(QString("ITEM_DESC"), QString("Златна верижка 14к"))
      << qMakePair(QString("ITEM_TYPE"), QString("5")) << qMakePair(QString("ITEM_BRAND"), QString("Маркова"))
      << qMakePair(QString("PENALTY_INFO"), QString("0.50% на ден"));
    return b;
}

// Each document with the values put on the board and wording that must print.
TEST_F(Documents, EveryDocumentPrintsItsValuesAndWording)
{
    struct Case {
        QString key, prefix;
        Board board;
        QStringList wanted;
        QSizeF size;
        QVariant arg;
    };
    Board contract = ticketBoard();
    source.good = TSoldGood{"Мария Колева", "гр. Пловдив, ул. Липа 3", "7505054321", "Телевизор Самсунг", "77", 120};
    source.invoiceRows = {{"Пръстен злато", "бр.", 1, 300}, {"Обеци", "бр.", 2, 45.5}};
    source.credit.items = {"Лаптоп Леново", "Телефон Нокия"};
    source.credit.openLoans = {TCreditLoan{QDate(2024, 1, 10), 400, 350, 30, 1, 12, 42}};
    const QList<Case> cases = {
        {"REP_CONTRACT", "CONTRACT::", contract,
         {"ДОГОВОР № 1234 / 5.2.2024", "ЗА ЗАЛОГ ВЪРХУ ВЕЩИ ИЛИ ВЗЕМАНИЯ", "СТРАНИТЕ СЕ СПОРАЗУМЯХА ЗА СЛЕДНОТО",
          "Иван Петров Иванов ЕГН:8001011234", "Златна верижка 14к", "двеста и петдесет лева", "Централен",
          "Залог Експрес ООД", "ЗАЕМОДАТЕЛ:", "ЗАЛОГОДАТЕЛ:", "ДЕКЛАРАЦИЯ", "ДЕКЛАРАТОР:", "Плащането се извършва в брой."},
         kA4, {}},
        {"REP_CONTRACT1", "CONTRACT::", contract,
         {"ДОГОВОР ЗА ЗАЛОГ", "№ 1234 / 5.2.2024", "ПРЕДМЕТ НА ДОГОВОРА", "ПРАВА И ЗАДЪЛЖЕНИЯ НА СТРАНИТЕ",
          "СРОК НА ДОГОВОРА", "ДОПЪЛНИТЕЛНИ УСЛОВИЯ", "двадесет и пет лева", "ЗАЛОГОПОЛУЧАТЕЛ:", "Работно време:",
          "от 5.2.2024 до 6.3.2024"},
         kA4, {}},
        {"REP_LOANTICKET", "CONTRACT::", contract,
         {"ЗАЛОЖЕН БИЛЕТ", "№ 1234 / 5.2.2024", "1. Заложна къща: Залог Експрес ООД", "ЕИК по БУЛСТАТ 203040506",
          "представлявана и управлявана от Петър Петров", "2. Заемател: Иван Петров Иванов ЕГН/ЛНЧ 8001011234",
          "4. Размер на заема: 250.00 лв (двеста и петдесет лева)", "Минимална лихва по заема: 5.00 лв.",
          "; Такса управление: 2.50 лв. Минимална такса управление: 1.00 лв.", "Общо за плащане: 280.50 лв",
          "5. Срок на заема 30 дни Падеж 6.3.2024", "6. Заложена вещ: Златна верижка 14к",
          "Съхранява се: на място в обекта.", "7. Други белези на заложената вещ: няма въведени.",
          "8. Други условия по заема: При забава или неизпълнение заемателят дължи такса просрочие в размер на 0.50% на ден.",
          "Д Е К Л А Р А Ц И Я", "по чл. 14, ал. 3 от Наредбата за дейността на заложните къщи", "ДЕКЛАРИРАМ",
          "Собственик съм на заложената от мен движима вещ", "Известна ми е отговорността", "Вещта ми бе предадена обратно"},
         kA4, {}},
        {"REP_LOANANNEX", "CONTRACT::",
         contract + Board{{"ADDON_DATE", "15.2.2024"}, {"ADDON_AMT", "100"}, {"ADDON_AMT_LITERAL", "сто лева"},
                          {"ANNEX_AMT", "350.00"}, {"ANNEX_AMT_SPELL", "триста и петдесет лева"}, {"ANNEX_TERM", "20"},
                          {"ANNEX_TOTAL", "380.00"}, {"ANNEX_TOTAL_SPELL", "триста и осемдесет лева"},
                          {"ANNEX_OVERDUE", "4.10"}, {"ANNEX_INTEREST_SUM", "35.00лв"}, {"ANNEX_TAXRATE", "3.10"}},
         {"АНЕКС към", "ЗАЛОЖЕН БИЛЕТ", "Днес 15.2.2024г. получих сумата от 100 лева /сто лева/",
          "като допълнителен заем по заложен билет № 1234/5.2.2024г.", "3. Активен Размер на заема: 350.00 лв",
          "Лихви и такси от предходен период:4.10", "Общо за плащане: 380.00 лв (триста и осемдесет лева)",
          // the interest of the annex's own term (20 days here), not a month's
          "Размер на лихвата за срока на заема:35.00лв",
          "4. Срок на заема 20 дни", "Този АНЕКС е неделима част от ЗАЛОЖЕН БИЛЕТ № 1234/5.2.2024г."},
         kA4, {}},
        {"REP_ADVANCE", "ADVANCE::",
         kClient + Board{{"CONTRACT_NO", "1234"}, {"CONTRACT_DATE", "5.2.2024"}, {"PMT_AMT", "40.00"},
                         {"PMT_AMT_LITERAL", "четиридесет лева"}},
         {"РАЗПИСКА ЗА АВАНСОВО ПЛАЩАНЕ", "с подписа и печата си удостоверявам че:",
          "получих сумата 40.00 лв/четиридесет лева/",
          "като доброволно авансово излащане на дължими лихви и такси по Заложен билет № 1234 / 5.2.2024г.",
          "от Иван Петров Иванов", "Заложната къща:"},
         kA4, {}},
        {"REP_PORDER", "PORDER::",
         {{"CLIENT_NAME", "Иван Петров Иванов"}, {"CONTRACT_NO", "1234"}, {"CONTRACT_DATE", "05.02.2024"},
          {"LOANPRINCIPAL", "250"}, {"INTEREST", "25.00"}, {"INTEREST2", "0.00"}, {"COMPLETE", "Договорът е удължен."},
          {"SUMMARYPAID", "275.00"}, {"SUMMARYPAIDSPELL", "двеста седемдесет и пет лева"}, {"PMT_DATE", "06.03.2024"},
          {"DAYS", "30"}, {"PONUMBER", "0000000042"}, {"NOW_TIME", "10:15:00"}},
         {"ПРИХОДЕН КАСОВ ОРДЕР", "КВИТАНЦИЯ", "0000000042", "Да се приеме от /трите имена/",
          "Плащане по договор № 1234 / 05.02.2024;", "главница:", "250.00 лв; лихви: 25.00 лв;", "Договорът е удължен.",
          "Лихвата е пресметната до 06.03.2024 (бр. дни 30)", "275.00 лв", "двеста седемдесет и пет лева",
          "Касиер", "Вносител", "Гл. счетоводител", "Приложение", "партида", "Всичко:", "Счетоводител:"},
         kA4, {}},
        {"REP_RORDER", "RORDER::",
         {{"CLIENT_NAME", "Иван Петров Иванов"}, {"CLIENT_ADDRESS", "гр.Асеновград, ул. Роза 5"}, {"CONTRACT_NO", "1234"},
          {"CONTRACT_DATE", "05.02.2024"}, {"LOAN", "250.00"}, {"LOAN_SPELL", "двеста и петдесет лева"},
          {"CLIENT_LKNO", "645123987"}, {"CLIENT_MVR_CITY", "Пловдив"}, {"CLIENT_LK_DATE", "12.3.2020"},
          {"RONUMBER", "0000000017"}, {"NOW_DATE", "05.02.2024"}, {"NOW_TIME", "10:20:00"}},
         {"РАЗХОДЕН КАСОВ ОРДЕР", "0000000017", "да се брои на /име на лицето/", "гр.Асеновград, ул. Роза 5",
          "645123987, изд. на: 12.3.2020 от МВР Пловдив", "Заем по договор № 1234/05.02.2024", "250.00 лв",
          "получил сумата", "С У М А", "Всичко:", "Залог Експрес ООД, гр. Пловдив, ул. Иван Вазов 12"},
         kA4, {}},
        {"REP_QUITTANCE", "NOTIFICATION::",
         {{"CONTRACT_NO", "1234"}, {"CONTRACT_DATE", "05.02.2024"}, {"ITEM_NAME", "Златна верижка"},
          {"SALE_DATE", "20.4.2024"}},
         {"УВEДОМЛЕНИЕ", "по заложен билет № 1234/05.02.2024",
          "вещ (Златна верижка) е продадена на 20.4.2024 за покриване на получения от Вас заем."},
         kA5L, {}},
        {"belejka", "", {},
         {"СТОКОВА РАЗПИСКА № 77", "Предал: Залог Експрес ООД", "Юр/Физ. лице: Мария Колева", "ИН/ЕГН: 7505054321",
          "Телевизор Самсунг", "Количество", "120.00", "Общо сума:", "Получил :"},
         kA4, 5},
        {"invoice2007", "PRN_INVOICE:",
         {{"INVOICENO", "0000000101"}, {"INVOICEDATE", "1.3.2024"}, {"INVOICEPLACE", "Пловдив"},
          {"INVOICEFIRMPERSON", "Мария Колева"}, {"INVOICESUM", "391.00"}, {"INVOICEVAT", "0.00"},
          {"INVOICEGRTOT", "391.00"}, {"INVOICESPCASH", "триста деветдесет и един лева"}, {"INVOICEIN_CASH", "1"}},
         {"Ф А К Т У Р А", "О Р И Г И Н А Л", "0000000101", "ПОЛУЧАТЕЛ", "ДОСТАВЧИК", "Мария Колева", "Пръстен злато",
          "300.00", "91.00", "Всичко:", "391.00", "триста деветдесет и един лева",
          "Формулярът е съобразен с изискванията на ЗДДС"},
         kA4, 9},
        {"REP_CREDIT", "CREDIT::",
         kClient + Board{{"CREDIT_NO", "55"}, {"CREDIT_DATE", "10.1.2024"}, {"CLIENT_NOW", "10.1.2024 9:00:00"},
                         {"CREDIT_ID", "3"}},
         {"ЗАЕМ № 55 / 10.1.2024", "ЗА КРЕДИТ СРЕЩУ ЗАЛОГ", "Лаптоп Леново, Телефон Нокия", "За връщане",
          // "За връщане": 350.00 owed and 42.00 for the 30-day term at 12 % a month
          "Тип лихва", "10.1.2024", "400.00", "392.00", "Месечна (30дни)", "Общо словом: триста и петдесет лева.",
          "Възнаграждение, за срока на съхранение: 42.00"},
         kA4, {}},
        {"REP_OG_SUM", "PRINT_SUM:",
         {{"TITLE", "Централен"}, {"SUM", "1520.00"}, {"ST_DATE", "1.1.2024"}, {"END_DATE", "31.1.2024"}},
         {"Сума в стока за периода от 1.1.2024 до 31.1.2024", "ОБЕКТ : Централен сума: 1520.00"}, kA4, {}},
        {"REP_CASHBALANCE", "CBAL:",
         {{"OBEKT", "Централен"}, {"START_DATE", "1.1.2024"}, {"END_DATE", "31.1.2024"}, {"OB_KREDIT", "1000.00"},
          {"PA_CASHIN", "300.00"}, {"PA_TOTALGAIN", "88.80"}, {"BEG_STARTCASH", "500.00"}, {"END_ENDSTOCK", "777.00"}},
         {"ОБЕКТ Централен", "КАСОВ БАЛАНС", "за периода от 1.1.2024 до 31.1.2024", "Обороти", "Дейност през периода",
          "Активи", "начало", "Активи край", "Дадено по договори 1000.00", "Каса внесени 300.00",
          "Общо лихви и такси: 88.80", "Касова", "наличност", "500.00", "777.00", "Бракувана стока"},
         kA4L, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        put(c.prefix, c.board);
        const QString file = render(c.key, c.arg);
        if (file.isEmpty()) continue;
        expectText(file, c.wanted);
        const QString text = pdfText(file);
        EXPECT_FALSE(text.contains("-not-set-") && c.key != "REP_LOANANNEX" && c.key != "invoice2007" &&
                     c.key != "REP_CASHBALANCE")
            << text.toStdString();
        const PdfInfo info = pdfInfo(file);
        ASSERT_GE(info.sizes.size(), 1);
        EXPECT_TRUE(sameSize(info.sizes.first(), c.size))
            << info.sizes.first().width() << "x" << info.sizes.first().height();
        // every board value the document reads is consumed (the contract forms and the
        // credit read a part of the ticket's client block)
        if (!c.key.startsWith("REP_CONTRACT") && c.key != "REP_CREDIT") {
            for (const auto& v : c.board) EXPECT_FALSE(HasCallParam(c.prefix + v.first)) << v.first.toStdString();
        }
        ClearCallParams();
    }
}

// One format for money with its symbol on every paper, in either currency and on
// every sheet: two decimals, a blank, the symbol. The board carries what the
// windows give, whole numbers among them ("5", "100", "0").
TEST_F(Documents, EveryAmountWithItsSymbolHasTwoDecimalsAndABlank)
{
    struct Case { QString key, prefix; Board board; QVariant arg; };
    source.good = TSoldGood{"Мария Колева", "гр. Пловдив, ул. Липа 3", "7505054321", "Телевизор Самсунг", "77", 120};
    source.invoiceRows = {{"Пръстен злато", "бр.", 1, 300}, {"Обеци", "бр.", 2, 45.5}};
    source.credit.items = {"Лаптоп Леново"};
    source.credit.openLoans = {TCreditLoan{QDate(2024, 1, 10), 400, 350, 30, 1, 12, 42}};
    source.clauses[3] = {TClauseRow{1, 0, 1, "Произход", "Вещта е моя собственост."}};
    const int saved = ShopCurrency();
    for (const int currency : {int(CURRENCY_LEVA), int(CURRENCY_EURO)}) {
        SetShopCurrency(currency);
        const QString sym = CurrencySymbol();
        Board ticket = ticketBoard();
        for (auto& v : ticket)
            if (v.first == "INTEREST_SUM") v.second = MoneyWithSymbol(25);
        const QList<Case> cases = {
            {"REP_CONTRACT", "CONTRACT::", ticket, {}},
            {"REP_CONTRACT1", "CONTRACT::", ticket, {}},
            {"REP_LOANTICKET", "CONTRACT::", ticket, {}},
            {"REP_LOANANNEX", "CONTRACT::",
             ticket + Board{{"ADDON_DATE", "15.2.2024"}, {"ADDON_AMT", "100"}, {"ADDON_AMT_LITERAL", "сто"},
                            {"ANNEX_AMT", "350"}, {"ANNEX_TERM", "20"}, {"ANNEX_TOTAL", "380"},
                            {"ANNEX_OVERDUE", "4.10"}, {"ANNEX_INTEREST_SUM", MoneyWithSymbol(35)}, {"ANNEX_TAXRATE", "3"}},
             {}},
            {"REP_ADVANCE", "ADVANCE::", kClient + Board{{"CONTRACT_NO", "1234"}, {"CONTRACT_DATE", "5.2.2024"}, {"PMT_AMT", "40"}},
             {}},
            {"REP_PORDER", "PORDER::",
             {{"CLIENT_NAME", "Иван Петров Иванов"}, {"CONTRACT_NO", "1234"}, {"CONTRACT_DATE", "05.02.2024"},
              {"LOANPRINCIPAL", "250"}, {"INTEREST", "25"}, {"INTEREST2", "2.5"}, {"INTEREST4", "1"},
              {"SUMMARYPAID", "278.5"}, {"PONUMBER", "0000000042"}},
             {}},
            {"REP_RORDER", "RORDER::", {{"CLIENT_NAME", "Иван Петров Иванов"}, {"LOAN", "250"}, {"RONUMBER", "0000000017"}}, {}},
            {"REP_QUITTANCE", "NOTIFICATION::", {{"CONTRACT_NO", "1234"}, {"ITEM_NAME", "Златна верижка"}}, {}},
            {"belejka", "", {}, 5},
            {"invoice2007", "PRN_INVOICE:",
             {{"INVOICENO", "0000000101"}, {"INVOICESUM", "391"}, {"INVOICEVAT", "0"}, {"INVOICEGRTOT", "391"},
              {"INVOICEIN_CASH", "1"}},
             9},
            {"REP_CREDIT", "CREDIT::", kClient + Board{{"CREDIT_NO", "55"}, {"CREDIT_DATE", "10.1.2024"}, {"CREDIT_ID", "3"}}, {}},
            {"REP_OG_SUM", "PRINT_SUM:", {{"TITLE", "Централен"}, {"SUM", "1520"}}, {}},
            {"REP_CASHBALANCE", "CBAL:", {{"OBEKT", "Централен"}, {"OB_KREDIT", "1000"}, {"BEG_STARTCASH", "500"}}, {}},
        };
        QStringList covered;
        for (const Case& c : cases) covered << c.key;
        EXPECT_EQ(covered, TdmRep::DocumentKeys());   // every printed document
        const QRegularExpression glued("\\d" + QRegularExpression::escape(sym));
        const QRegularExpression whole("(^|[^\\d.])\\d+ " + QRegularExpression::escape(sym));
        const QRegularExpression unit("\\d " + QRegularExpression::escape(sym) + "\\.");   // "лв." no longer
        for (const char* sheet : {"0", "1", "2"}) {
            source.config["SHEET_TYPE"] = sheet;
            for (const Case& c : cases) {
                SCOPED_TRACE(c.key.toStdString() + " sheet " + sheet + " " + sym.toStdString());
                put(c.prefix, c.board);
                const QString file = render(c.key, c.arg);
                ClearCallParams();
                if (file.isEmpty()) continue;
                const QString text = pdfText(file);
                EXPECT_FALSE(text.contains(glued)) << text.toStdString();
                EXPECT_FALSE(text.contains(whole)) << text.toStdString();
                if (currency == CURRENCY_LEVA && QString(sheet) == "0") {
                    // "лв" as MoneyWithSymbol writes it: a dot after it is only a sentence's end
                    for (const QString& shown : {QString("250.00 лв"), QString("5.00 лв")})
                        if (c.key == "REP_LOANTICKET") EXPECT_TRUE(text.contains(shown)) << shown.toStdString();
                }
                if (c.key == "REP_ADVANCE") EXPECT_TRUE(text.contains("40.00 " + sym + "/")) << text.toStdString();
                if (c.key == "REP_RORDER") {
                    EXPECT_TRUE(text.contains("250.00 " + sym)) << text.toStdString();
                    EXPECT_FALSE(text.contains(unit)) << text.toStdString();
                }
                if (c.key == "REP_PORDER") {
                    for (const QString& shown : {"250.00 " + sym + ";", "лихви: 25.00 " + sym + ";",
                                                 "такси: 2.50 " + sym + ";", "неустойки: 1.00 " + sym + ";", "278.50 " + sym})
                        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
                    EXPECT_FALSE(text.contains(unit)) << text.toStdString();
                }
                if (c.key == "invoice2007")
                    for (const QString& shown : {"Всичко: 391.00 " + sym, "0.00 " + sym, "Общо: 391.00 " + sym})
                        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
                if (c.key == "REP_LOANANNEX")
                    for (const QString& shown : {"350.00 " + sym, "380.00 " + sym, "3.00 " + sym})
                        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
            }
        }
    }
    SetShopCurrency(saved);
}

TEST_F(Documents, PawnTicketDeclarationPageAndSheetSizes)
{
    struct Case { const char* sheet; const char* declaration; int pages; QSizeF size; };
    // Sheet 0 is A4 upright, 2 is A5 and 1 is A4 landscape. With the declaration switched on, each
    // of them gets a second page of the same size.
    const Case cases[] = {
        {"0", "0", 1, kA4}, {"0", "1", 2, kA4}, {"2", "1", 2, kA5}, {"1", "1", 2, kA4L}, {"1", "0", 1, kA4L},
    };
    // The row's numbers 1 and 0 print as "1" alone; a second number other than zero would follow
    // after a dot.
    source.clauses[3] = {TClauseRow{1, 0, 1, "Произход", "Вещта е моя собственост."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + "/" + c.declaration);
        // The source is shared by the rounds, so both settings are written each time and nothing
        // carries over from the former case.
        source.config["SHEET_TYPE"] = c.sheet;
        source.config["USE_DEKLARACIA"] = c.declaration;
        // The board has to be filled again in each round, because rendering takes the values off
        // it.
        put("CONTRACT::", ticketBoard());
        const QString file = render("REP_LOANTICKET");
        const PdfInfo info = pdfInfo(file);
        EXPECT_EQ(info.pages, c.pages);
        for (const QSizeF& s : info.sizes) EXPECT_TRUE(sameSize(s, c.size)) << s.width() << "x" << s.height();
        const QString text = pdfText(file);
        // The clause belongs to the declaration page, so it must appear with that page and be
        // absent without it.
        EXPECT_EQ(text.contains("1 Произход Вещта е моя собственост."), QString(c.declaration) == "1");
        if (QString(c.sheet) == "1") {   // the two halves carry the same ticket
            EXPECT_GE(text.count("ЗАЛОЖЕН БИЛЕТ"), 2);
        }
    }
}

TEST_F(Documents, SmallFormsPrintTheMinimumsAndWordingOfTheSmallForm)
{
    source.config["SHEET_TYPE"] = "2";
    Board b = ticketBoard();
    b << qMakePair(QString("CLIENT_NOT_OWNER"), QString("1"));
    put("CONTRACT::", b);
    source.config["BEZ_UVEDOMLENIE"] = "1";
    const QString file = render("REP_LOANTICKET");
    expectText(file, {"Минимална такса по заема: 0.00 лв.", "6. Заложена вещ Златна верижка 14к, Марка: Маркова",
                      "Заемaтелят е запознат и приема условията на договора.",
                      "в качеството си на пълномощник на собственика", "настоящ адрес:",
                      "Не желая да бъда уведомяван писмено"});
    const QString text = pdfText(file);
    EXPECT_FALSE(text.contains("Собственик съм на заложената"));
    EXPECT_FALSE(text.contains("7. Други белези"));
}

TEST_F(Documents, ContractCopiesFollowNumCopies)
{
    // The setting counts copies beyond the first: "1" gives two. An empty value or one that isn't
    // a number gives a single copy.
    for (const auto& [numCopies, copies] : QList<QPair<QString, int>>{{"", 1}, {"1", 2}, {"x", 1}}) {
        source.config["NUMCOPIES"] = numCopies;
        put("CONTRACT::", ticketBoard());
        // The path isn't needed; the call is made for lastCopies.
        render("REP_CONTRACT");
        EXPECT_EQ(lastCopies, copies) << numCopies.toStdString();
    }
}

TEST_F(Documents, OrdersTakeTheirPaperFromTheOrderSheetType)
{
    struct Case { const char* key; const char* setting; const char* value; QSizeF size; };
    // Each order follows its own setting. A value that isn't a number, such as "abc", falls back
    // to A4, as does "0".
    const Case cases[] = {
        {"REP_PORDER", "PORDER_SHEET_TYPE", "1", kA5L}, {"REP_PORDER", "PORDER_SHEET_TYPE", "abc", kA4},
        {"REP_RORDER", "RORDER_SHEET_TYPE", "1", kA5L}, {"REP_RORDER", "RORDER_SHEET_TYPE", "0", kA4},
    };
    for (const Case& c : cases) {
        source.config[c.setting] = c.value;
        // No board is filled, since the size of the paper doesn't depend on the values printed.
        const QString file = render(c.key);
        // Stops before first() is called on an empty list.
        ASSERT_FALSE(pdfInfo(file).sizes.isEmpty());
        EXPECT_TRUE(sameSize(pdfInfo(file).sizes.first(), c.size)) << c.key << " " << c.value;
    }
}

TEST_F(Documents, UserValuesPrintAsText)
{
    Board b = ticketBoard();
    // ticketBoard() already holds a CLIENT_NAME. put() writes the pairs in order, and the test
    // relies on this later one taking the place of the first.
    b << qMakePair(QString("CLIENT_NAME"), QString("<img src=x> <b>Хакер</b>"));
    put("CONTRACT::", b);
    const QString file = render("REP_CONTRACT");
    // The document is built as HTML, so the tags can show up as letters in the PDF only if the
    // name was escaped on its way in.
    expectText(file, {"<img src=x> <b>Хакер</b>"});
}

// Windows put document dates as day/month/year; they print under the program's date
// separator, in the order's number line as well ("№ 1234/16.12.2026").
TEST_F(Documents, DocumentDatesPrintWithTheProgramSeparator)
{
    put("RORDER::", {{"CLIENT_NAME", "Иван Петров Иванов"}, {"CONTRACT_NO", "13623"}, {"CONTRACT_DATE", "16/12/2026"},
                     {"LOAN", "250.00"}, {"RONUMBER", "0000000017"}, {"NOW_DATE", "16/12/2026"}, {"NOW_TIME", "10:20:00"}});
    // The contract number and its date are joined by a slash of their own, which has to stay while
    // those inside the date turn into dots.
    const QString text = pdfText(render("REP_RORDER"));
    EXPECT_TRUE(text.contains("13623/16.12.2026")) << text.toStdString();
    EXPECT_TRUE(text.contains("дата 16.12.2026")) << text.toStdString();
    EXPECT_FALSE(text.contains("16/12")) << text.toStdString();
    // only whole day/month/year values change
    EXPECT_EQ(WithDateSeparator("16/12/2026"), "16.12.2026");
    // A one-digit day, a two-digit year, letters, an already joined number and date, and an empty
    // text: none has the full dd/mm/yyyy form, so all come back unchanged.
    for (const char* same : {"1/2/2026", "16/12/26", "ab/cd/efgh", "1234/16.12.2026", ""})
        EXPECT_EQ(WithDateSeparator(same), QString(same)) << same;
}

TEST_F(Documents, UnconfiguredShopPrintsPlaceholders)
{
    source.settings.clear();
    source.config.clear();
    put("CONTRACT::", ticketBoard());
    const QString file = render("REP_CONTRACT");
    expectText(file, {"companiqta", "adreza", "cityto", "site"});
    // a shop with its name and no site name of its own: no placeholder in its place
    source.settings = {{"clientinfo\\company", "Злато и Заем ЕООД"}};
    const QString described = pdfText(render("REP_CONTRACT"));
    EXPECT_TRUE(described.contains(QStringLiteral("Злато и Заем ЕООД"))) << described.toStdString();
    EXPECT_FALSE(described.contains(QStringLiteral("site"))) << described.toStdString();
}

TEST_F(Documents, DocumentsThatCannotBePrintedTellWhy)
{
    TdmRep rep(&source);
    int previews = 0;
    // Counts the previews instead of showing them; the total at the end tells how many documents
    // got through.
    rep.ShowPreview = [&previews](const TRepDocument&) { ++previews; };

    EXPECT_FALSE(rep.PrintDocument("REP_NOTHING"));
    // Makes sure that the message arrived before last() reads it.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.last().contains("Непознат документ \"REP_NOTHING\"")) << messages.last().toStdString();

    source.config["SHEET_TYPE"] = "7";
    EXPECT_FALSE(rep.PrintDocument("REP_LOANTICKET"));
    EXPECT_TRUE(messages.last().contains("непознат размер на бланката \"7\"")) << messages.last().toStdString();
    // The same setting refuses the advance receipt and lets the contract through, so the sheet
    // type is judged for each document separately.
    source.config["SHEET_TYPE"] = "4";   // the older A4 form: contracts only
    EXPECT_FALSE(rep.PrintDocument("REP_ADVANCE"));
    EXPECT_TRUE(rep.PrintDocument("REP_CONTRACT"));

    source.config["SHEET_TYPE"] = "0";
    source.config["CONTRACT_TYPE"] = "3";
    EXPECT_FALSE(rep.PrintContract(false));
    EXPECT_TRUE(messages.last().contains("непознат тип на договора")) << messages.last().toStdString();
    // With true the contract prints although CONTRACT_TYPE is still the 3 that was refused a
    // moment ago.
    EXPECT_TRUE(rep.PrintContract(true));
    source.config["CONTRACT_TYPE"] = "1";
    EXPECT_EQ(rep.ContractDocumentKey(false), "REP_CONTRACT1");
    // The two previews are REP_CONTRACT on sheet type 4 and PrintContract(true).
    EXPECT_EQ(previews, 2);
    // One message for each refusal: the unknown key, sheet type 7, the advance on sheet type 4 and
    // contract type 3. The printed documents add none.
    EXPECT_EQ(messages.size(), 4);
}

TEST_F(Documents, ReceiptOrderBreakdownWithoutPrincipal)
{
    put("PORDER::", {{"CONTRACT_NO", "9"}, {"CONTRACT_DATE", "1.1.2024"}, {"INTEREST", "3.50"}, {"LOANPRINCIPAL", "0"}});
    TdmRep rep(&source);
    QString error;
    ASSERT_TRUE(rep.BuildDocument("REP_PORDER", {}, &error)) << error.toStdString();
    EXPECT_EQ(rep.VariableText("POPMTABOUT"), "Плащане по договор № 9 / 1.1.2024;  лихви: 3.50 лв; ");
    EXPECT_EQ(rep.VariableText("NO_SUCH_VARIABLE"), "-not-set-");
    rep.SecondResolver = [](const QString& n) -> std::optional<QString> {
        if (n == "EXTRA") return QString("допълнително");
        return std::nullopt;
    };
    EXPECT_EQ(rep.VariableText("EXTRA"), "допълнително");
}

TEST_F(Documents, InvoiceFillerRowsAndPages)
{
    struct Case { int shortRows, longRows; int fillers; const char* morePages; const char* numPages; };
    // Eight short rows fill the table and need no filler. Three long names get two fillers, which
    // fits each of them counting as two rows: 3 * 2 + 2 = 8. With 35 rows a second page is needed
    // and no filler is added.
    const Case cases[] = {{8, 0, 0, "", "1"}, {0, 3, 2, "", "1"}, {35, 0, 0, "yes", "2"}};
    for (const Case& c : cases) {
        source.invoiceRows.clear();
        for (int i = 0; i < c.shortRows; ++i) source.invoiceRows << TInvoiceRow{"Кратко", "бр.", 1, 1};
        for (int i = 0; i < c.longRows; ++i)
            source.invoiceRows << TInvoiceRow{QString(50, QChar(u'д')), "бр.", 1, 1};
        TdmRep rep(&source);
        QString error;
        const auto doc = rep.BuildDocument("invoice2007", 1, &error);
        ASSERT_TRUE(doc) << error.toStdString();
        // The variables are read after BuildDocument, which is what works out the pages from the
        // rows.
        EXPECT_EQ(rep.VariableText("MORE_PAGES"), c.morePages);
        EXPECT_EQ(rep.VariableText("NUM_PAGES"), c.numPages);
        // filler rows are rows of the table with no number
        const int rows = doc->sheets.first().html.count("<tr><td align=\"right\"></td>");
        // Two fillers in each of the two invoices make four such rows in the HTML of the first
        // sheet.
        EXPECT_EQ(rows, 2 * c.fillers) << c.shortRows << "/" << c.longRows;   // the sheet holds two invoices
    }
}

TEST_F(Documents, InvoiceCopyHasNoOriginalMarker)
{
    source.invoiceRows = {{"Пръстен", "бр.", 1, 10}};
    // Asks for the copy alone. The title must still print, so the missing "ОРИГИНАЛ" can't come
    // from an empty page.
    PutCallParam("PRN_INVOICE:PSONLYCOPY", "1");
    QString text = pdfText(render("invoice2007", 1));
    text.remove(' ');   // the letter-spaced titles come back without their blanks
    EXPECT_TRUE(text.contains("ФАКТУРА"));
    EXPECT_FALSE(text.contains("ОРИГИНАЛ"));
}

// A VAT number typed with its country prefix prints after "ИН по ЗДДС BG" once,
// the shop's and the client's alike; the invoice's words are spelt right.
TEST_F(Documents, InvoiceVatNumbersCarryOneCountryPrefix)
{
    source.invoiceRows = {{"Пръстен", "бр.", 1, 10}};
    source.config["VATNUM"] = "BG123456789";
    PutCallParam("PRN_INVOICE:INVOICEBULSTAT", "bg 987654321");
    TdmRep rep(&source);
    QString error;
    ASSERT_TRUE(rep.BuildDocument("invoice2007", 1, &error)) << error.toStdString();
    EXPECT_EQ(rep.VariableText("CI_BULSTAT"), "123456789");
    EXPECT_EQ(rep.VariableText("IBULSTAT"), "987654321");
    PutCallParam("PRN_INVOICE:INVOICEBULSTAT", "987654321");
    const QString text = pdfText(render("invoice2007", 1));
    EXPECT_FALSE(text.contains("BG BG")) << text.toStdString();
    EXPECT_TRUE(text.contains("BG 123456789")) << text.toStdString();
    EXPECT_TRUE(text.contains("BG 987654321")) << text.toStdString();
    for (const char* word : {"Наименование", "изискуем", "ставка"}) EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
    EXPECT_EQ(VatNumberDigits(" BG 123 "), "123");
    EXPECT_EQ(VatNumberDigits("123"), "123");
    EXPECT_EQ(VatNumberDigits(""), "");
}

TEST_F(Documents, SaleNoteVat)
{
    source.good = TSoldGood{"Купувач", "", "", "Стока", "1", 120};
    source.config["VAT"] = "20";
    // At 20 percent a price of 120 with the tax inside splits into 100.00 and 20.00 and prints
    // three lines: net, tax and total. With "0" only the total line prints and SUM_TOTAL stays at
    // 120.00.
    for (const auto& [included, lines] : QList<QPair<QString, int>>{{"1", 3}, {"0", 1}}) {
        source.config["BELEJKA_VAT"] = included;
        TdmRep rep(&source);
        QString error;
        ASSERT_TRUE(rep.BuildDocument("belejka", 1, &error)) << error.toStdString();
        EXPECT_EQ(rep.VariableText("VAT"), "20.00");
        EXPECT_EQ(rep.VariableText("SUM_TOTAL"), included == "1" ? "100.00" : "120.00");
        // render() builds the note a second time with a TdmRep of its own; the one above serves
        // only for reading the variables.
        const QString text = pdfText(render("belejka", 1));
        const int shown = text.count("Необл. сума:") + text.count("ДДС:") + text.count("Общо сума:");
        EXPECT_EQ(shown, lines) << text.toStdString();
    }
}

TEST_F(Documents, CreditWithoutOpenLoans)
{
    // The source holds no open loans in this test, so the loan table with its "Тип лихва" heading
    // is left out and the amount in words stays blank before "лева."
    put("CREDIT::", {{"CREDIT_NO", "8"}, {"CREDIT_ID", "8"}});
    const QString text = pdfText(render("REP_CREDIT"));
    EXPECT_FALSE(text.contains("Тип лихва"));
    EXPECT_TRUE(text.contains("Общо словом: лева.")) << text.toStdString();
}

TEST_F(Documents, LogoIsDrawnWhenTheFileReads)
{
    const QString logo = dir.filePath("logo.png");
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(logo));
    // One path leads to a picture that reads, the other to a file that doesn't exist. The document
    // has to be built in both cases.
    for (const QString& path : {logo, dir.filePath("missing.png")}) {
        source.config["LOGO_FILE"] = path;
        put("CONTRACT::", ticketBoard());
        TdmRep rep(&source);
        QString error;
        const auto doc = rep.BuildDocument("REP_LOANTICKET", {}, &error);
        ASSERT_TRUE(doc) << error.toStdString();
        // The image and the tag that refers to it have to come and go together; a tag without its
        // image would leave a hole in the ticket.
        EXPECT_EQ(doc->images.contains("logo"), path == logo);
        EXPECT_EQ(doc->sheets.first().html.contains("<img src=\"logo\""), path == logo);
    }
}

TEST_F(Documents, CommandLinePrintsFromAValuesFile)
{
    const QString values = dir.filePath("values.txt");
    QFile f(values);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Lines starting with # are remarks; CONFIG:, SETTINGS: and CLAUSE: go to the source, and the
    // other names are board values with their prefix. The parts of a clause are parted by bars,
    // and the "\\n" in the description reaches the file as a backslash and an n.
    f.write("# contract printed from the command line\n"
            "CONFIG:SHEET_TYPE=2\n"
            "CONFIG:USE_DEKLARACIA=1\n"
            "SETTINGS:clientinfo\\company=Фирма От Файл ЕООД\n"
            "CLAUSE:3=2|1|1|Заглавие|Текст на клаузата\n"
            "CONTRACT::CONTRACT_NO=4321\n"
            "CONTRACT::CLIENT_NAME=Стоян <Стоянов>\n"
            "CONTRACT::ITEM_TYPE=3\n"
            "CONTRACT::ITEM_DESC=Часовник\\nс верижка\n");
    // Closing writes out what is buffered, so the command finds the whole file.
    f.close();
    const QString pdf = dir.filePath("out.pdf");
    ASSERT_EQ(RunPrintDocumentCommand("REP_LOANTICKET", values, pdf), 0);
    const PdfInfo info = pdfInfo(pdf);
    // The ticket and its declaration page, both asked for by the CONFIG lines.
    EXPECT_EQ(info.pages, 2);
    // value(0) gives an invalid size when no page was read, which fails the comparison instead of
    // stopping the program.
    EXPECT_TRUE(sameSize(info.sizes.value(0), kA5));
    // The clause's numbers 2 and 1 print as "2.1", and the angle brackets in the client's name
    // come out as plain text.
    expectText(pdf, {"Фирма От Файл ЕООД", "№ 4321", "Стоян <Стоянов>", "Часовник", "2.1 Заглавие Текст на клаузата"});

    // An unknown document and a values file that can't be found both have to give a result other
    // than 0; the unknown document must not leave a PDF behind either.
    EXPECT_NE(RunPrintDocumentCommand("REP_NOTHING", values, dir.filePath("x.pdf")), 0);
    EXPECT_NE(RunPrintDocumentCommand("REP_CONTRACT", dir.filePath("no-such-file"), dir.filePath("y.pdf")), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.pdf")));
}

}   // namespace
