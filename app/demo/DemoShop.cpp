#include "demo/DemoShop.h"

#include <optional>

#include "BaseDM.h"
#include "BusinessUtils.h"
#include "money/ChargeRules.h"
#include "money/ContractDues.h"
#include "db/FbStatement.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------- random

class Rng {
public:
    explicit Rng(quint32 seed) : m_g(seed) {}
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_g); }
    double uni() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_g); }
    bool chance(double p) { return uni() < p; }
    template <typename T, size_t N>
    const T& pick(const T (&a)[N]) { return a[size_t(range(0, int(N) - 1))]; }

private:
    std::mt19937 m_g;
};

// ---------------------------------------------------------------- word lists

const char* const kMaleNames[] = {
    "Георги", "Иван", "Димитър", "Николай", "Петър", "Христо", "Тодор", "Стоян", "Васил", "Александър",
    "Мартин", "Кирил", "Атанас", "Ангел", "Борис", "Емил", "Красимир", "Любомир", "Пламен", "Румен",
    "Светослав", "Цветан", "Явор", "Милен", "Валентин", "Стефан", "Калоян", "Йордан"};
const char* const kFemaleNames[] = {
    "Мария", "Иванка", "Елена", "Йорданка", "Пенка", "Даниела", "Силвия", "Надежда", "Цветелина", "Гергана",
    "Десислава", "Катя", "Милена", "Радка", "Снежана", "Теодора", "Василка", "Росица", "Виолета", "Галина"};
// Male forms; the female form adds "а". Used for patronymics as well.
const char* const kSurnames[] = {
    "Иванов", "Георгиев", "Димитров", "Петров", "Николов", "Христов", "Стоянов", "Тодоров", "Илиев",
    "Василев", "Атанасов", "Петков", "Ангелов", "Колев", "Йорданов", "Маринов", "Стефанов", "Попов",
    "Михайлов", "Кръстев", "Костадинов", "Павлов", "Янков", "Симеонов", "Цветков", "Младенов"};
// The shop's own town first: most clients live there.
const char* const kCities[] = {
    "Пловдив", "София", "Асеновград", "Пазарджик", "Стара Загора", "Хасково", "Карлово", "Раковски",
    "Първомай", "Стамболийски", "Кричим", "Перущица", "Садово", "Съединение", "Варна", "Бургас", "Русе",
    "Велико Търново", "Смолян", "Кърджали"};
const char* const kStreets[] = {
    "ул. \"Васил Левски\"", "ул. \"Христо Ботев\"", "бул. \"България\"", "ул. \"Иван Вазов\"",
    "бул. \"Шести септември\"", "ул. \"Генерал Гурко\"", "ул. \"Братя Миладинови\"", "ул. \"Опълченска\"",
    "бул. \"Марица\"", "ул. \"Райко Даскалов\"", "ж.к. \"Тракия\"", "ж.к. \"Изгрев\""};
const char* const kBrands[] = {"Samsung", "Apple", "Lenovo", "LG", "Sony", "Canon", "Bosch", "Huawei", "Xiaomi", "HP",
                               "Makita", "Volkswagen", "Opel", "Casio"};

struct ItemKind {
    int type;            // ITEM_TYPE
    const char* text;    // description
    int brand;           // index into kBrands, -1 none
    const char* model;
    int loanLo, loanHi;  // loan range, leva
};
const ItemKind kItems[] = {
    {1, "Мобилен телефон Samsung Galaxy A54, 128 GB, със зарядно", 0, "Galaxy A54", 80, 400},
    {1, "Мобилен телефон Apple iPhone 13, 128 GB", 1, "iPhone 13", 200, 900},
    {1, "Лаптоп Lenovo ThinkPad T14 с чанта и зарядно", 2, "ThinkPad T14", 250, 1000},
    {1, "Телевизор LG 43\" Smart, с дистанционно", 3, "43UQ7500", 100, 450},
    {1, "Игрова конзола Sony PlayStation 5 с два джойстика", 4, "PlayStation 5", 250, 700},
    {1, "Фотоапарат Canon EOS 250D с обектив 18-55", 5, "EOS 250D", 200, 600},
    {1, "Перфоратор Bosch GBH 2-26 в куфар", 6, "GBH 2-26", 60, 200},
    {1, "Мобилен телефон Huawei P30 Lite", 7, "P30 Lite", 40, 150},
    {1, "Мобилен телефон Xiaomi Redmi Note 12", 8, "Redmi Note 12", 50, 200},
    {1, "Лаптоп HP 250 G8, 15.6\"", 9, "250 G8", 150, 500},
    {1, "Винтоверт Makita DDF485 с две батерии", 10, "DDF485", 60, 220},
    {5, "Пръстен, жълто злато 14 карата, 3.2 г", -1, nullptr, 100, 300},
    {5, "Верижка, жълто злато 14 карата, 8.5 г", -1, nullptr, 250, 800},
    {5, "Гривна, жълто злато 18 карата, 12.1 г", -1, nullptr, 450, 1400},
    {5, "Обеци, бяло злато 14 карата, 2.4 г", -1, nullptr, 70, 220},
    {5, "Часовник Casio Edifice, стомана", 13, "Edifice", 40, 150},
    {2, "Лек автомобил Volkswagen Golf 1.9 TDI, сив металик", 11, "Golf", 2000, 6000},
    {2, "Лек автомобил Opel Astra 1.6, бял", 12, "Astra", 1500, 4500},
    {3, "Велосипед планински 26\", алуминиева рамка", -1, nullptr, 30, 150},
    {3, "Ъглошлайф 230 мм с диск", -1, nullptr, 20, 80},
};

const char* const kWorkers[] = {"Иван Петров", "Мария Георгиева", "Николай Димитров", "Елена Стоянова"};

// ---------------------------------------------------------------- rows in memory

struct Client {
    QString first, middle, last, egn, city, address, passNo;
    QDate passDate;
};

struct Payment {   // CONTRACT_PAYMENTS or CONTRACT_ADDONS
    QDate date;
    double loanAmount = 0;
    QDate loanDate;
    double loanInterest = 0;
    int loanInterestType = 0;
    double paymentLoan = 0;
    double paymentInterest = 0;
};

struct Contract {
    int client = 0;            // index into the clients
    int chainNo = 0;           // index of the chain (gives the contract number)
    int userId = 1;
    int status = CONTRACT_STATUS_ACTIVE;
    QDateTime time;
    QDate date;
    int term = 30;
    int ownDays = 30;
    double loan = 0;
    double active = 0;
    QDate activeDate;
    QDate cashout;
    QDate end, payDate;
    std::array<double, 4> rate{};
    std::array<int, 4> way{-1, -1, -1, -1};
    std::array<double, 4> minimum{};
    double overdue = 0;
    double paidBefore = 0, paidBeforeInterest = 0;
    QDate paidBeforeDate;
    int passedTo = -1, passedFrom = -1;   // indexes before sorting, ids after
    int item = 0;                          // index into kItems
    QString serial;
    int year = 0;
    QString regNo;
    int poNumber = 0, roNumber = 0;
    bool hasPayment = false, hasAddon = false;
    Payment payment, addon;
    // goods of a default
    QDate soldDate, scrapDate;
    double soldPrice = 0;
    int buyer = -1;
    int id = 0;                            // key after sorting
};

QString Egn(Rng& r, bool female)
{
    const QDate born = QDate(1950, 1, 1).addDays(r.range(0, 50 * 365));
    int month = born.month();
    if (born.year() >= 2000) month += 40;
    int region = r.range(0, 99) * 10 + r.range(0, 4) * 2 + (female ? 1 : 0);
    const QString digits = QStringLiteral("%1%2%3%4")
                               .arg(born.year() % 100, 2, 10, QLatin1Char('0'))
                               .arg(month, 2, 10, QLatin1Char('0'))
                               .arg(born.day(), 2, 10, QLatin1Char('0'))
                               .arg(region, 3, 10, QLatin1Char('0'));
    static const int w[] = {2, 4, 8, 5, 10, 9, 7, 3, 6};
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += (digits[i].unicode() - '0') * w[i];
    const int check = sum % 11 == 10 ? 0 : sum % 11;
    return digits + QString::number(check);
}

Client MakeClient(Rng& r)
{
    Client c;
    const bool female = r.chance(0.4);
    const QString suffix = female ? QStringLiteral("а") : QString();
    c.first = QString::fromUtf8(female ? r.pick(kFemaleNames) : r.pick(kMaleNames));
    c.middle = QString::fromUtf8(r.pick(kSurnames)) + suffix;
    c.last = QString::fromUtf8(r.pick(kSurnames)) + suffix;
    c.egn = Egn(r, female);
    c.city = QString::fromUtf8(r.chance(0.6) ? kCities[0] : r.pick(kCities));
    const QString street = QString::fromUtf8(r.pick(kStreets));
    c.address = street.startsWith(QStringLiteral("ж.к."))
                    ? QStringLiteral("%1 бл. %2, вх. %3, ап. %4").arg(street).arg(r.range(1, 250))
                          .arg(QChar(0x0410 + r.range(0, 3))).arg(r.range(1, 60))
                    : QStringLiteral("%1 №%2").arg(street).arg(r.range(1, 180));
    c.passNo = QStringLiteral("6%1").arg(r.range(0, 99999999), 8, 10, QLatin1Char('0'));
    return c;
}

// Charge slots of a new contract, in the shapes a shop's tariff gives them.
void DrawCharges(Rng& r, Contract& c)
{
    const double p = r.uni();
    const int way = p < 0.05 ? -1 : p < 0.25 ? 0 : p < 0.60 ? 1 : p < 0.75 ? 2 : p < 0.85 ? 3 : p < 0.93 ? 4 : 5;
    c.way[0] = way;
    switch (way) {
    case -1: c.rate[0] = 0; break;
    case 0: c.rate[0] = 0.5 * r.range(10, 30); break;    // 5-15 % per term
    case 1: c.rate[0] = 0.5 * r.range(6, 20); break;     // 3-10 % a month
    case 2: c.rate[0] = 0.05 * r.range(2, 10); break;    // 0.1-0.5 % a day
    case 3: c.rate[0] = 0.5 * r.range(10, 30); break;    // compound per term
    case 4: c.rate[0] = 0.5 * r.range(1, 6); break;      // 0.5-3 leva a day
    default: c.rate[0] = 5.0 * r.range(1, 10); break;    // 5-50 leva once
    }
    c.minimum[0] = way < 0 ? 0.0 : 2.0;
    // storage fee
    static const int feeWays[] = {-1, -1, 0, 2, 4, 5};
    c.way[1] = r.pick(feeWays);
    c.rate[1] = c.way[1] == 0 ? 0.5 * r.range(1, 6) : c.way[1] == 2 ? 0.05 * r.range(1, 3)
              : c.way[1] == 4 ? 0.5 : c.way[1] == 5 ? 5.0 : 0.0;
    // management fee, seldom
    c.way[2] = r.chance(0.15) ? 5 : -1;
    c.rate[2] = c.way[2] == 5 ? 2.0 * r.range(1, 5) : 0.0;
    // overdue fee
    c.way[3] = r.chance(0.5) ? 2 : -1;
    c.rate[3] = c.way[3] == 2 ? 0.5 : 0.0;
}

// Charges of slots 1-3 for `days` on amount a, as the redemption and the
// end-of-day balance count them (with minimums when asked).
double Charges(const Contract& c, double a, int days, bool withMinimum)
{
    double s = 0;
    for (int k = 0; k < 3; ++k)
        s += Charge(days, c.term, a, c.rate[size_t(k)], c.way[size_t(k)], withMinimum ? c.minimum[size_t(k)] : 0.0);
    return s;
}

QDateTime AtRandomHour(Rng& r, const QDate& d)
{
    return QDateTime(d, QTime(r.range(9, 18), r.range(0, 59), r.range(0, 59)));
}

// Inserts through one prepared statement; values bound by position in the
// order of the column list.
class Inserter {
public:
    Inserter(FbTransaction& tra, const QString& table, const QStringList& columns) : m_st(tra)
    {
        QStringList names;
        for (const auto& c : columns) names << u':' + c;
        m_st.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                         .arg(table, columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))));
        m_n = int(columns.size());
    }
    void row(const QVariantList& values)
    {
        for (int i = 0; i < m_n; ++i) m_st.setParam(i, values.value(i));
        m_st.execute();
    }

private:
    FbStatement m_st;
    int m_n = 0;
};

// KORVINA_DEMO_TIMING=1: each step's time on stderr.
class StepTimer {
public:
    StepTimer() : m_on(qEnvironmentVariableIsSet("KORVINA_DEMO_TIMING")) { m_t.start(); }
    void done(const char* step)
    {
        if (m_on) std::fprintf(stderr, "demo shop: %s %lld ms\n", step, m_t.restart());
    }

private:
    bool m_on;
    QElapsedTimer m_t;
};

QVariant Opt(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); }
QVariant OptInt(int v) { return v > 0 ? QVariant(v) : QVariant(); }

// The tables the generator fills in bulk (not BUYERS: the goods' trigger
// looks a buyer up by the EGN index while the goods go in).
const char* const kLoadedTables[] = {"CLIENTS", "CONTACTINFO", "CONTRACTS", "CONTRACT_PAYMENTS", "CONTRACT_ADDONS",
                                     "OBTAINED_GOODS", "CASH", "WORK_SHIFTS"};
// The money journal's triggers on them: the entries are written once for
// every row after the load (MJ_OPENING), as an updated database gets them.
const char* const kJournalTriggers[] = {"CONTRACTS_MJ", "CONTRACT_PAYMENTS_MJ", "CONTRACT_ADDONS_MJ", "OBTAINED_GOODS_MJ",
                                        "CASH_MJ"};
// The client's trigger that writes a renamed client's name on the client's
// contracts: the clients go in before their contracts, which take the name
// themselves, and it would look the contracts up by an index switched off.
const char* const kClientNameTriggers[] = {"CLIENTS_NAME_CONTRACTS"};

// The journal's indexes that its writing does not read (it finds a row's
// last entry by MONEY_JOURNAL_SRC): built after the entries are in. Its
// day's index, kept up to date entry by entry in the order of the rows,
// takes random pages of a big tree.
const char* const kJournalIndexes[] = {"MONEY_JOURNAL_DATE", "MONEY_JOURNAL_TIME", "MONEY_JOURNAL_REVERSES"};

bool PlainName(const QString& n)
{
    if (n.isEmpty() || n.size() > 63) return false;
    for (QChar ch : n)
        if (!(ch.isUpper() && ch.unicode() < 128) && !(ch >= u'0' && ch <= u'9') && ch != u'_' && ch != u'$') return false;
    return true;
}

// The active indexes of the loaded tables that back no constraint: kept
// up to date row by row they cost more than the rows; built once after the
// load they are a sort each.
QStringList SecondaryIndexes(TBaseDM& dm)
{
    QStringList names;
    for (const char* t : kLoadedTables)
        for (const QVariantList& r : dm.SelectRows(
                 QStringLiteral("select trim(i.RDB$INDEX_NAME) from RDB$INDICES i"
                                " where i.RDB$RELATION_NAME = :T and coalesce(i.RDB$SYSTEM_FLAG, 0) = 0"
                                " and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0"
                                " and not exists (select 1 from RDB$RELATION_CONSTRAINTS c"
                                "                 where c.RDB$INDEX_NAME = i.RDB$INDEX_NAME)"
                                " and not exists (select 1 from RDB$RELATION_CONSTRAINTS c"
                                "                 join RDB$REF_CONSTRAINTS rc on rc.RDB$CONST_NAME_UQ = c.RDB$CONSTRAINT_NAME"
                                "                 where c.RDB$INDEX_NAME = i.RDB$INDEX_NAME)"),
                 {{QStringLiteral("T"), QString::fromLatin1(t)}})) {
            const QString n = r.value(0).toString();
            if (PlainName(n)) names << n;   // a catalogue name goes into DDL only as a plain identifier
        }
    return names;
}

void SetIndexes(TBaseDM& dm, const QStringList& indexes, bool active)
{
    for (const QString& n : indexes) {
        dm.ExecSQL(QStringLiteral("alter index %1 %2").arg(n, active ? QStringLiteral("active") : QStringLiteral("inactive")));
        dm.IBTransaction.commitRetaining();
    }
}

// Those of kJournalIndexes that are there and active.
QStringList JournalIndexes(TBaseDM& dm)
{
    QStringList names;
    for (const char* n : kJournalIndexes)
        if (dm.RowExists(QStringLiteral("select 1 from RDB$INDICES where RDB$INDEX_NAME = :N"
                                        " and coalesce(RDB$INDEX_INACTIVE, 0) = 0"),
                         {{QStringLiteral("N"), QString::fromLatin1(n)}}))
            names << QString::fromLatin1(n);
    return names;
}

// Switches the journal's and the client's name triggers and the secondary
// indexes off or on, each statement committed on its own (the engine takes
// DDL only so).
void SetLoadMode(TBaseDM& dm, const QStringList& indexes, bool loading)
{
    FbTransaction& tra = dm.IBTransaction;
    for (const char* t : kClientNameTriggers) {
        dm.ExecSQL(QStringLiteral("alter trigger %1 %2").arg(QString::fromLatin1(t), loading ? QStringLiteral("inactive")
                                                                                                : QStringLiteral("active")));
        tra.commitRetaining();
    }
    for (const char* t : kJournalTriggers) {
        dm.ExecSQL(QStringLiteral("alter trigger %1 %2").arg(QString::fromLatin1(t), loading ? QStringLiteral("inactive")
                                                                                                : QStringLiteral("active")));
        tra.commitRetaining();
    }
    SetIndexes(dm, indexes, !loading);
}

// Every money row's journal entry, each as the row stands (what MJ_OPENING
// does), on a few attachments at once: the contracts in ranges of keys, the
// other money rows on one more. Each row's entry depends only on its own
// rows, so the parts are independent; each attachment takes the module's
// session context, so the entries name the operator as the triggers do.
void JournalTheParts(TBaseDM& dm);
void JournalTheRows(TBaseDM& dm)
{
    const QStringList journalIndexes = JournalIndexes(dm);
    SetIndexes(dm, journalIndexes, false);
    try {
        JournalTheParts(dm);
    } catch (...) {
        SetIndexes(dm, journalIndexes, true);
        throw;
    }
    SetIndexes(dm, journalIndexes, true);
}

void JournalTheParts(TBaseDM& dm)
{
    static const char* const kContext[] = {"KORVINA_HOST", "KORVINA_USER", "KORVINA_USER_ID", "KORVINA_WORKER_ID"};
    QVariantList context;
    for (const char* name : kContext)
        context << dm.SelectValue(QStringLiteral("select rdb$get_context('USER_SESSION', :N) from RDB$DATABASE"),
                                  {{QStringLiteral("N"), QString::fromLatin1(name)}});
    dm.IBTransaction.commitRetaining();
    const int maxId = dm.SelectValue(QStringLiteral("select coalesce(max(ID), 0) from CONTRACTS")).toInt();
    const int parts = 4;
    // the range of a part comes in through the attachment's context: the
    // block's own variables would be taken for parameters of the statement
    static const QString kContracts = QStringLiteral(
        "execute block as declare I integer; begin"
        " for select ID from CONTRACTS"
        " where ID >= cast(rdb$get_context('USER_SESSION', 'DEMO_JOURNAL_FROM') as bigint)"
        " and ID < cast(rdb$get_context('USER_SESSION', 'DEMO_JOURNAL_TO') as bigint) into I do"
        " execute procedure MJ_CONTRACT (I);"
        " end");
    static const QString kOthers = QStringLiteral(
        "execute block as declare I integer; begin"
        " for select ID from CASH into I do execute procedure MJ_CASH (I);"
        " for select ID from CONTRACT_PAYMENTS into I do execute procedure MJ_PAYMENT (I);"
        " for select ID from CONTRACT_ADDONS into I do execute procedure MJ_ADDON (I);"
        " for select ID from OBTAINED_GOODS into I do execute procedure MJ_GOOD (I);"
        " for select ID from CREDIT_LOANS into I do execute procedure MJ_CREDIT_LOAN (I);"
        " for select ID from CREDIT_RETURNS into I do execute procedure MJ_CREDIT_RETURN (I);"
        " end");
    const FbConnectParams params = dm.ConnectParams();
    auto part = [&](int k) {
        FbConnection conn;
        conn.attach(params);
        {
            FbTransaction t(conn);
            FbStatement ctx(t);
            ctx.prepare(QStringLiteral(
                "select rdb$set_context('USER_SESSION', 'KORVINA_HOST', cast(:H as varchar(80))),"
                " rdb$set_context('USER_SESSION', 'KORVINA_USER', cast(:U as varchar(80))),"
                " rdb$set_context('USER_SESSION', 'KORVINA_USER_ID', cast(:UID as varchar(20))),"
                " rdb$set_context('USER_SESSION', 'KORVINA_WORKER_ID', cast(:W as varchar(20))),"
                " rdb$set_context('USER_SESSION', 'DEMO_JOURNAL_FROM', cast(:F as varchar(20))),"
                " rdb$set_context('USER_SESSION', 'DEMO_JOURNAL_TO', cast(:T as varchar(20))) from RDB$DATABASE"));
            ctx.setParam(QStringLiteral("H"), context.value(0));
            ctx.setParam(QStringLiteral("U"), context.value(1));
            ctx.setParam(QStringLiteral("UID"), context.value(2));
            ctx.setParam(QStringLiteral("W"), context.value(3));
            // the first and the last part open at their outer end
            const qint64 step = qint64(maxId) / parts + 1, far = qint64(1) << 62;
            ctx.setParam(QStringLiteral("F"), QString::number(k == 0 ? -far : 1 + k * step));
            ctx.setParam(QStringLiteral("T"), QString::number(k >= parts - 1 ? far : 1 + (k + 1) * step));
            ctx.execute();
            ctx.fetch();
            ctx.close();
            FbStatement st(t);
            st.prepare(k < parts ? kContracts : kOthers);
            st.execute();
            t.commit();
        }
        conn.detach();
    };
    std::vector<std::exception_ptr> failed(size_t(parts + 1));
    std::vector<std::thread> threads;
    for (int k = 0; k <= parts; ++k)
        threads.emplace_back([&, k] {
            try {
                part(k);
            } catch (...) {
                failed[size_t(k)] = std::current_exception();
            }
        });
    for (auto& th : threads) th.join();
    for (const auto& e : failed)
        if (e) std::rethrow_exception(e);
}

}  // namespace

QDate DemoShopFirstDay(const DemoShopOptions& opt)
{
    const QDate lastDay = opt.lastDay.isValid() ? opt.lastDay : QDate::currentDate();
    return lastDay.addYears(-std::max(1, opt.years)).addDays(1);
}

void MakeDemoShop(TBaseDM& dm, const DemoShopOptions& opt, const std::function<void(int, int)>& progress)
{
    Rng r(opt.seed);
    const QDate lastDay = opt.lastDay.isValid() ? opt.lastDay : QDate::currentDate();
    const QDate firstDay = DemoShopFirstDay(opt);
    const int days = int(firstDay.daysTo(lastDay)) + 1;
    const int total = std::max(0, opt.contracts);
    auto dayIndex = [&](const QDate& d) { return int(firstDay.daysTo(d)); };

    // ------------------------------------------------------------ clients
    const int clientCount = std::max(1, total / 3);
    std::vector<Client> clients;
    clients.reserve(size_t(clientCount));
    for (int i = 0; i < clientCount; ++i) {
        clients.push_back(MakeClient(r));
        clients.back().passDate = lastDay.addDays(-r.range(30, 9 * 365));
    }

    // ------------------------------------------------------------ contracts, chain by chain
    std::vector<Contract> cs;
    cs.reserve(size_t(total));
    std::vector<double> flow(size_t(days) + 1, 0.0);   // the shop's cash movements by day
    int chains = 0;
    const int terms[] = {7, 14, 30, 30, 30, 30, 30, 30, 60, 90};
    const int ownDays[] = {7, 14, 30, 30};
    while (int(cs.size()) < total) {
        const int chain = chains++;
        Contract c;
        c.client = r.range(0, clientCount - 1);
        c.chainNo = chain;
        c.item = r.range(0, int(std::size(kItems)) - 1);
        const ItemKind& kind = kItems[c.item];
        c.date = firstDay.addDays(r.range(0, days - 1));
        c.time = AtRandomHour(r, c.date);
        c.term = r.pick(terms);
        c.ownDays = r.pick(ownDays);
        c.loan = 10.0 * r.range(kind.loanLo / 10, kind.loanHi / 10);
        c.active = c.loan;
        c.activeDate = c.date;
        c.cashout = c.date;
        c.userId = r.range(1, int(std::size(kWorkers)));
        DrawCharges(r, c);
        if (kind.brand >= 0) c.serial = QStringLiteral("SN%1").arg(r.range(100000, 999999)) + QString::number(r.range(10, 99));
        c.year = 2005 + r.range(0, 17);
        if (kind.type == 2)
            c.regNo = QStringLiteral("РВ %1 %2").arg(r.range(1000, 9999)).arg(r.chance(0.5) ? QStringLiteral("АК") : QStringLiteral("ВМ"));
        const bool draft = r.chance(0.01);
        if (!draft) flow[size_t(dayIndex(c.cashout))] -= c.loan;

        int length = 0;
        for (;;) {
            ++length;
            const int self = int(cs.size());
            if (draft) {
                c.status = CONTRACT_STATUS_DRAFT;
                cs.push_back(c);
                break;
            }
            // How this contract ends, if it has ended by the last day.
            enum { Redeem, Prolong, Default, Open } fate;
            const double p = r.uni();
            QDate pay;
            if (p < 0.42) { fate = Redeem; pay = c.date.addDays(r.range(1, c.term + c.ownDays)); }
            else if (p < 0.75) { fate = Prolong; pay = c.date.addDays(r.range(std::max(1, c.term - 5), c.term + c.ownDays / 2)); }
            else if (p < 0.88) { fate = Default; pay = c.date.addDays(c.term + c.ownDays + r.range(0, 30)); }
            else fate = Open;   // overdue, left active by the shop
            if (fate != Open && pay > lastDay) fate = Open;
            // the chain stops at the wanted number of contracts
            if (fate == Prolong && (self + 1 >= total || length >= 15)) fate = Redeem;

            // A partial payment or an additional loan before the end.
            const QDate limit = fate == Open ? lastDay.addDays(1) : pay;
            const int span = int(c.activeDate.daysTo(limit));
            if (span >= 3) {
                const double q = r.uni();
                if (q < 0.10) {
                    const QDate pd = c.activeDate.addDays(r.range(1, span - 1));
                    const int d = int(c.activeDate.daysTo(pd));
                    const double charges = roundx(2, Charges(c, c.active, d, false) + c.overdue);
                    const double principal = std::max(10.0, 10.0 * std::floor(c.active * (0.1 + 0.4 * r.uni()) / 10.0));
                    if (principal < c.active) {
                        c.hasPayment = true;
                        c.payment = Payment{pd, c.active, c.activeDate, c.rate[0], c.way[0], principal, charges};
                        flow[size_t(dayIndex(pd))] += principal + charges;
                        c.active -= principal;
                        c.activeDate = pd;
                        c.overdue = 0;
                        c.paidBefore += principal;
                        c.paidBeforeInterest = roundx(2, c.paidBeforeInterest + charges);
                        c.paidBeforeDate = pd;
                    }
                } else if (q < 0.14) {
                    // refused once overdue, so only within the term
                    const int maxDay = std::min(span - 1, int(c.activeDate.daysTo(c.date.addDays(c.term))));
                    if (maxDay >= 1) {
                        const QDate ad = c.activeDate.addDays(r.range(1, maxDay));
                        const double accrued = roundx(2, Charges(c, c.active, int(c.activeDate.daysTo(ad)), false));
                        const double amount = 10.0 * r.range(2, std::max(3, int(c.loan / 20)));
                        c.hasAddon = true;
                        c.addon = Payment{ad, c.active, c.activeDate, accrued, 0, amount, 0.0};
                        flow[size_t(dayIndex(ad))] -= amount;
                        c.overdue = roundx(2, c.overdue + accrued);
                        c.active += amount;
                        c.activeDate = ad;
                    }
                }
            }

            if (fate == Open) {
                c.status = CONTRACT_STATUS_ACTIVE;
                cs.push_back(c);
                break;
            }
            c.end = pay;
            c.payDate = pay;
            if (fate == Default) {
                c.status = CONTRACT_STATUS_DEFAULTED;
                const double g = r.uni();
                if (g < 0.65) {
                    const QDate sold = pay.addDays(r.range(3, 120));
                    if (sold <= lastDay) {
                        c.soldDate = sold;
                        c.soldPrice = std::round(c.active * (1.25 + 0.3 * r.uni()));
                        c.buyer = r.range(0, clientCount - 1);
                        flow[size_t(dayIndex(sold))] += c.soldPrice;
                    }
                } else if (g < 0.75) {
                    const QDate scrap = pay.addDays(r.range(30, 200));
                    if (scrap <= lastDay) c.scrapDate = scrap;
                }
                cs.push_back(c);
                break;
            }
            // Redemption or prolongation: the balance of that day takes the
            // charges in the way the end-of-day procedure counts them.
            c.status = CONTRACT_STATUS_CLOSED;
            const int d = int(c.activeDate.daysTo(c.end));
            double in = Charges(c, c.active, d, true) + c.overdue;
            const int overdueDays = int(c.date.addDays(c.term).daysTo(c.end));
            if (overdueDays >= c.ownDays) in += PenaltyCharge(overdueDays, c.term, c.active, c.rate[3], c.way[3]);
            if (fate == Redeem) {
                flow[size_t(dayIndex(pay))] += c.active + in;
                cs.push_back(c);
                break;
            }
            flow[size_t(dayIndex(pay))] += in;
            c.passedTo = self + 1;
            cs.push_back(c);
            // The successor: same number, client and pledge, the principal
            // carried over, paid out on the predecessor's cash date.
            Contract n = c;
            n.passedFrom = self;
            n.passedTo = -1;
            n.date = pay;
            n.time = AtRandomHour(r, pay);
            n.loan = c.active;
            n.active = c.active;
            n.activeDate = pay;
            n.overdue = 0;
            n.paidBefore = n.paidBeforeInterest = 0;
            n.paidBeforeDate = QDate();
            n.end = n.payDate = QDate();
            n.hasPayment = n.hasAddon = false;
            n.userId = r.range(1, int(std::size(kWorkers)));
            c = n;
        }
    }

    // Keys and numbers in the order of signing.
    std::vector<int> order(cs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cs[size_t(a)].time < cs[size_t(b)].time; });
    std::vector<int> chainNo(size_t(chains), 0);
    int nextNo = 0, ro = 0, po = 0, saleNote = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        Contract& c = cs[size_t(order[k])];
        c.id = int(k) + 1;
        if (chainNo[size_t(c.chainNo)] == 0) chainNo[size_t(c.chainNo)] = ++nextNo;
        if (c.status > CONTRACT_STATUS_DRAFT && c.passedFrom < 0) c.roNumber = ++ro;
        if (c.hasPayment) ++po;
        if (c.status == CONTRACT_STATUS_CLOSED) c.poNumber = ++po;
        if (c.hasAddon) ++ro;
    }
    for (auto& c : cs) {
        if (c.passedTo >= 0) c.passedTo = cs[size_t(c.passedTo)].id;
        if (c.passedFrom >= 0) c.passedFrom = cs[size_t(c.passedFrom)].id;
    }

    // ------------------------------------------------------------ write
    FbTransaction& tra = dm.IBTransaction;
    // Written in batches, each one unit of work: a failure leaves the batches
    // before it and nothing of its own.
    std::optional<TUnitOfWork> batch(std::in_place, tra);
    auto nextBatch = [&] {
        batch->commit();
        batch.emplace(tra);
    };
    int done = 0;
    auto tick = [&] {
        if (progress && (done % 2000 == 0 || done == total)) progress(done, total);
    };

    dm.ExecSQL(QStringLiteral("delete from START_CASH"));   // the first start's zero row
    batch->commit();
    // Loaded without the secondary indexes and the journal's triggers; a
    // failure or a stop on the way switches them on again (the indexes
    // rebuilt) and journals the batches that were committed.
    const QStringList indexes = SecondaryIndexes(dm);
    struct LoadMode {
        TBaseDM& dm;
        const QStringList& indexes;
        std::optional<TUnitOfWork>& batch;
        bool on = true;
        ~LoadMode()
        {
            if (!on) return;
            try {
                batch.reset();
                SetLoadMode(dm, indexes, false);
                JournalTheRows(dm);
            } catch (...) {
            }
        }
    } loadMode{dm, indexes, batch};
    batch.reset();
    StepTimer steps;
    SetLoadMode(dm, indexes, true);
    steps.done("indexes and journal triggers off");
    batch.emplace(tra);

    {
        Inserter workers(tra, QStringLiteral("WORKERS"), {QStringLiteral("ID"), QStringLiteral("NAME")});
        for (int i = 0; i < int(std::size(kWorkers)); ++i) workers.row({i + 1, QString::fromUtf8(kWorkers[i])});
        Inserter brands(tra, QStringLiteral("BRANDS"), {QStringLiteral("ID"), QStringLiteral("NAME")});
        for (int i = 0; i < int(std::size(kBrands)); ++i) brands.row({i + 1, QString::fromUtf8(kBrands[i])});
        // the shop's tariffs: a ladder of monthly interest and fees by loan amount
        Inserter taxes(tra, QStringLiteral("TAXES"), {QStringLiteral("ID"), QStringLiteral("TAX_TYPE"), QStringLiteral("ITEM_TYPE"),
                                                      QStringLiteral("FROM_RANGE"), QStringLiteral("TAX_VALUE"),
                                                      QStringLiteral("TAX_PERIOD_TYPE")});
        const struct { int type; double from; double value; int way; } kTaxes[] = {
            {1, 0, 12, 1}, {1, 500, 10, 1}, {1, 2000, 8, 1}, {1, 5000, 6, 1},
            {2, 0, 2, 1}, {2, 1000, 1.5, 1},
            {3, 0, 1, 0},
            {4, 0, 0.5, 2},
        };
        int taxId = 0;
        for (const auto& t : kTaxes) taxes.row({++taxId, t.type, 0, t.from, t.value, t.way});
        Inserter cities(tra, QStringLiteral("CITIES"), {QStringLiteral("NAME")});
        QStringList have = [&] {
            QStringList l;
            for (const auto& row : dm.SelectRows(QStringLiteral("select NAME from CITIES"))) l << row.value(0).toString();
            return l;
        }();
        for (const char* n : kCities)
            if (!have.contains(QString::fromUtf8(n))) cities.row({QString::fromUtf8(n)});
    }

    {
        Inserter ins(tra, QStringLiteral("CLIENTS"),
                     QStringList{"ID", "FIRST_NAME", "MIDDLE_NAME", "LAST_NAME", "EGN", "CITY", "ADDRESS",
                                 "PASS_NUMBER", "PASS_DATE", "PASS_ISSUER", "PASS_CITY", "CLIENT_COLOR"});
        Inserter contact(tra, QStringLiteral("CONTACTINFO"), QStringList{"ID", "CONTACT_ID", "CONTACTINFO_TYPE_ID", "TEXT"});
        int contactId = 0;
        for (int i = 0; i < clientCount; ++i) {
            const Client& c = clients[size_t(i)];
            ins.row({i + 1, c.first, c.middle, c.last, c.egn, c.city, c.address, c.passNo, c.passDate,
                     QStringLiteral("МВР - ") + c.city, c.city, 0});
            contact.row({++contactId, i + 1, 2,
                         QStringLiteral("08%1%2").arg(r.range(7, 9)).arg(r.range(0, 9999999), 7, 10, QLatin1Char('0'))});
            if (r.chance(0.3))
                contact.row({++contactId, i + 1, 1, QStringLiteral("032 %1").arg(r.range(600000, 699999))});
            if (r.chance(0.15))
                contact.row({++contactId, i + 1, 3, QStringLiteral("klient%1@abv.bg").arg(i + 1)});
        }
    }

    {
        Inserter ins(tra, QStringLiteral("CONTRACTS"),
                     QStringList{"ID", "CONTRACT_NO", "USER_ID", "CLIENT_ID", "IS_OWNER", "STATUS", "CONTRACT_TIME",
                                 "CONTRACT_DATE", "CONTRACT_TERM", "CONTRACT_END", "CONTRACT_PAY_DATE",
                                 "CONTRACT_CASHOUT_DATE", "OWN_AFTER_DAYS", "LOAN", "ACTIVE_AMOUNT",
                                 "ACTIVE_AMOUNT_DATE", "INTEREST", "INTEREST_TYPE", "INTEREST2", "INTEREST2_TYPE",
                                 "INTEREST3", "INTEREST3_TYPE", "INTEREST4", "INTEREST4_TYPE", "MIN_INTEREST",
                                 "MIN_INTEREST2", "MIN_INTEREST3", "MIN_INTEREST4", "OVERDUE_INTEREST",
                                 "OVERPAID_INTEREST", "PAID_BEFORE_TERM", "PAY_BEFORE_TERM_INTEREST",
                                 "PAID_BEFORE_TERM_DATE", "PASSED_TO_ID", "PASSED_FROM_ID", "IS_ANNEX", "PO_NUMBER",
                                 "RO_NUMBER", "CURRENCY", "DOC_TYPE", "ITEM_TYPE", "ITEM_DESCRIPTION", "ITEM_BRAND",
                                 "ITEM_MODEL", "ITEM_YEAR", "ITEM_SERNUM", "AUTO_REGNO", "ITEM_STATUS", "STORAGE_INFO"});
        Inserter pay(tra, QStringLiteral("CONTRACT_PAYMENTS"),
                     QStringList{"ID", "CONTRACT_ID", "PAYMENT_DATE", "PAYMENT_LOAN", "PAYMENT_INTEREST",
                                 "PAYMENT_PREPAY", "LOAN_AMOUNT", "LOAN_DATE", "LOAN_INTEREST", "LOAN_INTEREST_TYPE",
                                 "PO_NUMBER"});
        Inserter add(tra, QStringLiteral("CONTRACT_ADDONS"),
                     QStringList{"ID", "CONTRACT_ID", "PAYMENT_DATE", "PAYMENT_LOAN", "PAYMENT_INTEREST", "LOAN_AMOUNT",
                                 "LOAN_DATE", "LOAN_INTEREST", "LOAN_INTEREST_TYPE", "PO_NUMBER"});
        Inserter goods(tra, QStringLiteral("OBTAINED_GOODS"),
                       QStringList{"ID", "CONTRACT_ID", "CONTRACT_NO", "FROM_CLIENT_ID", "FROM_CLIENT", "OWN_DATE",
                                   "DESCRIPTION", "BRAND_ID", "ITEM_STATUS", "MIN_SALE_PRICE", "SOLD_PRICE",
                                   "SOLD_DATE", "SALE_DOC", "BELEZHKA_NOMER", "BUYER", "BUYER_EGN", "BUYER_CITY",
                                   "BUYER_ADDRESS", "IS_SCRAPPED", "SCRAP_DATE"});
        const QString used = QStringLiteral("Употребявана, в работно състояние");
        const QString storage[] = {QStringLiteral("Каса"), QStringLiteral("Склад, рафт %1"), QStringLiteral("Паркинг на обекта")};
        int payId = 0, addId = 0, goodsId = 0, poRun = 0, roRun = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            const Contract& c = cs[size_t(order[k])];
            const ItemKind& kind = kItems[c.item];
            const int no = chainNo[size_t(c.chainNo)];
            const QString store = kind.type == 2 ? storage[2] : kind.type == 5 ? storage[0] : storage[1].arg(1 + c.id % 12);
            ins.row({c.id, no, c.userId, c.client + 1, 1, c.status, c.time, c.date, c.term, Opt(c.end), Opt(c.payDate),
                     c.cashout, c.ownDays, c.loan, c.active, c.activeDate, c.rate[0], c.way[0], c.rate[1], c.way[1],
                     c.rate[2], c.way[2], c.rate[3], c.way[3], c.minimum[0], c.minimum[1], c.minimum[2], 0.0,
                     c.overdue, 0.0, c.paidBefore, c.paidBeforeInterest, Opt(c.paidBeforeDate),
                     c.passedTo > 0 ? QVariant(c.passedTo) : QVariant(), c.passedFrom > 0 ? QVariant(c.passedFrom) : QVariant(),
                     c.passedFrom > 0 ? 1 : 0, OptInt(c.poNumber), OptInt(c.roNumber), opt.currency, 1, kind.type,
                     QString::fromUtf8(kind.text), kind.brand >= 0 ? QVariant(kind.brand + 1) : QVariant(),
                     kind.model ? QVariant(QString::fromUtf8(kind.model)) : QVariant(),
                     kind.type == 1 || kind.type == 2 ? QVariant(QString::number(c.year)) : QVariant(),
                     c.serial.isEmpty() ? QVariant() : QVariant(c.serial), c.regNo.isEmpty() ? QVariant() : QVariant(c.regNo),
                     used, store});
            // receipt and expense order numbers in the order they were handed out above
            if (c.status > CONTRACT_STATUS_DRAFT && c.passedFrom < 0) ++roRun;
            if (c.hasPayment) {
                const Payment& p = c.payment;
                pay.row({++payId, c.id, p.date, p.paymentLoan, p.paymentInterest, 0.0, p.loanAmount, p.loanDate,
                         p.loanInterest, p.loanInterestType, ++poRun});
            }
            if (c.status == CONTRACT_STATUS_CLOSED) ++poRun;
            if (c.hasAddon) {
                const Payment& a = c.addon;
                add.row({++addId, c.id, a.date, a.paymentLoan, 0.0, a.loanAmount, a.loanDate, a.loanInterest, 0, ++roRun});
            }
            if (c.status == CONTRACT_STATUS_DEFAULTED) {
                const Client& from = clients[size_t(c.client)];
                const double minPrice = std::round(c.active * 1.25);
                QVariantList g{++goodsId, c.id, no, c.client + 1,
                               from.first + u' ' + from.middle + u' ' + from.last, c.end, QString::fromUtf8(kind.text),
                               kind.brand >= 0 ? QVariant(kind.brand + 1) : QVariant(), used, minPrice};
                if (c.soldDate.isValid()) {
                    const Client& b = clients[size_t(c.buyer)];
                    g << c.soldPrice << c.soldDate << QStringLiteral("Бележка") << ++saleNote
                      << b.first + u' ' + b.last << b.egn << b.city << b.address.left(80) << 0 << QVariant();
                } else {
                    g << QVariant() << QVariant() << QVariant() << QVariant() << QVariant() << QVariant() << QVariant()
                      << QVariant() << (c.scrapDate.isValid() ? 1 : 0) << Opt(c.scrapDate);
                }
                goods.row(g);
            }
            ++done;
            tick();
            if (done % 25000 == 0) nextBatch();
        }
    }

    {
        Inserter cash(tra, QStringLiteral("CASH"),
                      QStringList{"ID", "USER_ID", "THE_DAY", "THE_TIME", "OPCODE", "AMOUNT", "IS_EXPENSE", "NOTES"});
        Inserter shift(tra, QStringLiteral("WORK_SHIFTS"),
                       QStringList{"ID", "SHIFT_TIME", "WORKER_ENDING", "WORKER_BEGINING", "EXPECTED_CASH",
                                   "ACTUAL_CASH", "REMARKS"});
        const double startCash = 30000.0;
        double balance = startCash;
        int cashId = 0, shiftId = 0, onDuty = 0;
        auto op = [&](const QDate& d, const QTime& t, int opcode, double amount, bool expense, const QString& note) {
            cash.row({++cashId, 0, d, QDateTime(d, t), opcode, amount, expense ? 1 : 0, note});
            balance += opcode == 1 ? amount : -amount;
        };
        for (int i = 0; i < days; ++i) {
            const QDate d = firstDay.addDays(i);
            const double dayStart = balance;
            if (d.day() == 1) op(d, QTime(9, 30), 2, 800.0, true, QStringLiteral("Наем на обекта за месеца"));
            if (d.day() == 10) op(d, QTime(10, 15), 2, double(r.range(120, 260)), true, QStringLiteral("Ток и вода"));
            if (r.chance(0.25)) {
                static const char* const kSmall[] = {"Канцеларски материали", "Консумативи за принтера",
                                                     "Почистване", "Куриерски услуги", "Кафе и вода"};
                op(d, QTime(r.range(9, 17), r.range(0, 59)), 2, double(r.range(10, 80)), true, QString::fromUtf8(r.pick(kSmall)));
            }
            balance += flow[size_t(i)];
            if (balance < 5000.0) {
                const double amount = 1000.0 * std::ceil((30000.0 - balance) / 1000.0);
                op(d, QTime(9, 5), 1, amount, false, QStringLiteral("Захранване на касата"));
            } else if (balance > 80000.0) {
                const double amount = 1000.0 * std::floor((balance - 40000.0) / 1000.0);
                op(d, QTime(18, 30), 2, amount, false, QStringLiteral("Инкасиране към банка"));
            }
            // one shift change a day; the pairs of operators take turns by week
            const int morning = 1 + ((i / 7) % 2) * 2;
            const double expected = roundx(2, dayStart + 0.5 * (balance - dayStart));
            const bool short_ = r.chance(0.03);
            const double actual = short_ ? expected - r.range(1, 20) : expected;
            onDuty = morning + 1;
            shift.row({++shiftId, QDateTime(d, QTime(14, 0)), morning, morning + 1, expected, actual,
                       short_ ? QVariant(QStringLiteral("Липса при предаване на смяната")) : QVariant()});
        }
        dm.ExecSQL(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER, COMMENTS) values (:D, :C, 1, :T)"),
                   {{QStringLiteral("D"), firstDay}, {QStringLiteral("C"), startCash},
                    {QStringLiteral("T"), QStringLiteral("Наличност при въвеждане на програмата")}});
        // the operator who took the last shift is on duty (the current-worker key of APP_CONFIG)
        if (onDuty) dm.WriteConfigById(102, QString::number(onDuty));
    }
    batch->commit();
    batch.reset();
    loadMode.on = false;
    steps.done("rows");
    SetLoadMode(dm, indexes, false);
    steps.done("indexes built, triggers on");
    JournalTheRows(dm);
    steps.done("journal");
    // ------------------------------------------------------------ start cash, numbers, counters
    // The procedure runs on an attachment of its own: the plans of the
    // module's attachment were compiled while the tables were empty and would
    // scan them whole for every day.
    {
        FbConnection conn;
        conn.attach(dm.ConnectParams());
        {
            FbTransaction t(conn);
            FbStatement st(t);
            st.prepare(QStringLiteral("EXECUTE PROCEDURE UPADATE_START_CASH(:TODATE)"));
            st.setParam(QStringLiteral("TODATE"), lastDay);
            st.execute();
            t.commit();
            steps.done("start cash");
        }
        conn.detach();
    }
    dm.WriteConfig(QStringLiteral("PO_NUMBER"), QString::number(po + 1));
    dm.WriteConfig(QStringLiteral("RO_NUMBER"), QString::number(ro + 1));
    dm.WriteConfig(QStringLiteral("USE_INTEREST3"), QStringLiteral("1"));
    dm.WriteConfig(QStringLiteral("USE_INTEREST4"), QStringLiteral("1"));
    // the demo shop describes itself like any shop: its papers carry a name and an address
    dm.WriteConfig(QStringLiteral("SHOP_COMPANY"), QStringLiteral("Примерен Залог ЕООД"));
    dm.WriteConfig(QStringLiteral("SHOP_CITY"), QStringLiteral("Пловдив"));
    dm.WriteConfig(QStringLiteral("SHOP_ADDRESS"), QStringLiteral("ул. Иван Вазов 12"));
    dm.WriteConfig(QStringLiteral("SHOP_SITE"), QStringLiteral("Централен"));
    if (dm.ReadConfig(QStringLiteral("BULSTAT"), QString()).trimmed().isEmpty())
        dm.WriteConfig(QStringLiteral("BULSTAT"), QStringLiteral("201234567"));
    tra.commitRetaining();
    dm.ResyncCounters();
    tra.commitRetaining();
    if (progress) progress(total, total);
}
