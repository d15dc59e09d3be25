// The program as a package installs it: cmake --install into a prefix, started
// from another folder than its build folder, and a copy of the program alone.
#include "BaseDM.h"
#include "KorvinaVersion.h"
#include "reports/windows/ReportWindows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

struct Outcome {
    int code = -1;
    QString out, err;
};

Outcome run(const QString& program, const QStringList& args, const QString& cwd, const QString& xdg = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!xdg.isEmpty()) env.insert(QStringLiteral("XDG_DATA_HOME"), xdg);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(program, args);
    Outcome r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("(did not end)");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A pawn ticket printed from a values file: its words come from the template
// compiled into the program.
QString printTicket(const QString& program, const QString& folder)
{
    const QString values = folder + QStringLiteral("/values.txt");
    QFile f(values);
    if (!f.open(QIODevice::WriteOnly)) return QStringLiteral("(no values file)");
    f.write("CONFIG:SHEET_TYPE=2\nCONTRACT::CONTRACT_NO=4321\nCONTRACT::CLIENT_NAME=Стоян Стоянов\n");
    f.close();
    const QString pdf = folder + QStringLiteral("/ticket.pdf");
    const Outcome r = run(program, {QStringLiteral("--print-document"), QStringLiteral("REP_LOANTICKET"), QStringLiteral("--values"),
                                values, QStringLiteral("--pdf"), pdf},
                      folder);
    if (r.code != 0) return QStringLiteral("(status %1: %2)").arg(r.code).arg(r.err);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    text.waitForFinished();
    return QString::fromUtf8(text.readAllStandardOutput());
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix = new QTemporaryDir;
        QProcess install;
        install.start(QStringLiteral(KORVINA_CMAKE), {QStringLiteral("--install"), QStringLiteral(KORVINA_BUILD_DIR),
                                                      QStringLiteral("--prefix"), prefix->path()});
        installed = install.waitForFinished(120000) && install.exitCode() == 0;
        log = QString::fromUtf8(install.readAllStandardError());
    }
    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed) << log.toStdString(); }
    QString program() const { return prefix->path() + QStringLiteral("/bin/korvina"); }

    static QTemporaryDir* prefix;
    static bool installed;
    static QString log;
    QTemporaryDir elsewhere;   // the working folder: neither the sources nor the build
};
QTemporaryDir* Installed::prefix = nullptr;
bool Installed::installed = false;
QString Installed::log;

} // namespace

TEST_F(Installed, EverythingLiesInTheStandardLayout)
{
    for (const char* file : {"bin/korvina", "share/korvina/guide/index.md", "share/applications/korvina.desktop",
                             "share/icons/hicolor/scalable/apps/korvina.svg", "share/man/man1/korvina.1.gz",
                             "share/doc/korvina/README.md", "share/doc/korvina/docs/data-folder.md"})
        EXPECT_TRUE(QFileInfo(prefix->path() + u'/' + QString::fromLatin1(file)).isFile()) << file;
    // every picture the guide shows is installed with it
    const QString guide = prefix->path() + QStringLiteral("/share/korvina/guide");
    QRegularExpression img(QStringLiteral("!\\[[^\\]]*\\]\\(([^)]+)\\)"));
    int pictures = 0;
    for (auto it = img.globalMatch(readText(guide + QStringLiteral("/index.md"))); it.hasNext(); ++pictures) {
        const QString picture = it.next().captured(1);
        EXPECT_TRUE(QFileInfo(guide + u'/' + picture).isFile()) << picture.toStdString();
    }
    EXPECT_GE(pictures, 4);
}

TEST_F(Installed, StartedFromAnotherFolderItFindsItsGuideAndTemplates)
{
    const Outcome guide = run(program(), {QStringLiteral("--guide-folder")}, elsewhere.path());
    EXPECT_EQ(guide.code, 0) << guide.err.toStdString();
    EXPECT_EQ(guide.out.trimmed(), QDir(prefix->path() + QStringLiteral("/share/korvina/guide")).canonicalPath());

    const QString ticket = printTicket(program(), elsewhere.path());
    EXPECT_TRUE(ticket.contains(QStringLiteral("4321"))) << ticket.toStdString();
    EXPECT_TRUE(ticket.contains(QStringLiteral("Стоян Стоянов"))) << ticket.toStdString();

    const Outcome version = run(program(), {QStringLiteral("--version")}, elsewhere.path());
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, QStringLiteral("korvina %1\n").arg(QStringLiteral(KORVINA_VERSION)));
}

// Started with no --data-dir, the installed program makes its shop in the
// user's data folder, never beside itself.
TEST_F(Installed, WithoutADataFolderTheShopLivesInTheUsersDataFolder)
{
    const QString xdg = elsewhere.path() + QStringLiteral("/xdg");
    const Outcome r = run(program(), {QStringLiteral("--quit-after-first-paint")}, elsewhere.path(), xdg);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(xdg + QStringLiteral("/korvina/korvina.bvd000")).isFile());
    EXPECT_TRUE(QFileInfo(xdg + QStringLiteral("/korvina/korvina.xdb")).isFile());
    const QStringList besideProgram = QDir(prefix->path() + QStringLiteral("/bin")).entryList(QDir::Files);
    EXPECT_EQ(besideProgram, QStringList{QStringLiteral("korvina")});
}

// A copy of the program alone, with no guide beside it, shows the one compiled in.
TEST(InstalledAlone, ACopyOfTheProgramAloneReadsTheGuideCompiledIn)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("korvina"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVINA_BIN), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    const Outcome guide = run(copy, {QStringLiteral("--guide-folder")}, QDir::tempPath());
    EXPECT_EQ(guide.code, 0) << guide.err.toStdString();
    EXPECT_EQ(guide.out.trimmed(), QStringLiteral(":/guide"));
    const QString ticket = printTicket(copy, dir.path());
    EXPECT_TRUE(ticket.contains(QStringLiteral("4321"))) << ticket.toStdString();
}

// Where the data folder is when none is given: a portable copy keeps it beside
// itself, an installed program (share/korvina beside its bin) in XDG_DATA_HOME.
TEST(InstalledAlone, AnInstalledProgramNeverKeepsItsShopBesideItself)
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString xdg = dir.filePath(QStringLiteral("xdg"));
    qputenv("XDG_DATA_HOME", xdg.toUtf8());
    struct Case {
        const char* layout;   // folders made under dir
        const char* program;  // the program's folder
        bool besideItself;
    };
    const Case cases[] = {
        {"portable", "portable", true},
        {"usr/bin,usr/share/korvina", "usr/bin", false},
        {"opt/bin,opt/share/other", "opt/bin", true},
    };
    for (const Case& c : cases) {
        for (const QString& f : QString::fromLatin1(c.layout).split(u','))
            ASSERT_TRUE(QDir().mkpath(dir.filePath(f)));
        const QString programFolder = dir.filePath(QString::fromLatin1(c.program));
        const AppPaths p = AppPaths::resolve(QString(), programFolder);
        EXPECT_EQ(p.dataFolder, (c.besideItself ? programFolder : xdg + QStringLiteral("/korvina")) + u'/') << c.layout;
    }
    // an explicit folder wins everywhere
    EXPECT_EQ(AppPaths::resolve(dir.filePath(QStringLiteral("shop")), dir.filePath(QStringLiteral("usr/bin"))).dataFolder,
              dir.filePath(QStringLiteral("shop/")));
    if (saved.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", saved);
}

// "korvina --help" is Bulgarian, and the manual page lists what it lists: every
// option, every report key, the exit statuses.
TEST(InstalledAlone, HelpAndManualPageListEveryOptionAndReportKey)
{
    const Outcome help = run(QStringLiteral(KORVINA_BIN), {QStringLiteral("--help")}, QDir::tempPath());
    ASSERT_EQ(help.code, 0) << help.err.toStdString();
    for (const char* english : {"Displays", "Usage", "Options:", "Arguments:", "commandline", "version information"})
        EXPECT_FALSE(help.out.contains(QString::fromLatin1(english))) << english;
    QString page = readText(QStringLiteral(KORVINA_MANPAGE));
    ASSERT_FALSE(page.isEmpty());
    page.remove(u'\\');   // roff writes "--data-dir" as "\-\-data\-dir"

    const QStringList named = {"--data-dir", "--make-demo-shop", "--print-document", "--values", "--pdf", "--report",
                               "--from", "--to", "--csv", "--backup", "--restore", "--reset-admin-password",
                               "--export-branch", "--import-branch", "--help", "--version"};
    QSet<QString> inHelp;
    QRegularExpression option(QStringLiteral("^\\s+(?:-\\w, )?(--[a-z0-9-]+)"), QRegularExpression::MultilineOption);
    for (auto it = option.globalMatch(help.out); it.hasNext();) inHelp.insert(it.next().captured(1));
    for (const QString& o : named) EXPECT_TRUE(inHelp.contains(o)) << o.toStdString();
    for (const QString& o : inHelp) {
        EXPECT_TRUE(named.contains(o)) << "not in the list above: " << o.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral(".B ") + o) || page.contains(QStringLiteral(".BI ") + o)
                    || page.contains(QStringLiteral(".BR ") + o))
            << "the manual page has no entry for " << o.toStdString();
    }
    ASSERT_FALSE(ReportWindows::Reports().isEmpty());
    for (const auto& r : ReportWindows::Reports()) {
        EXPECT_TRUE(help.out.contains(r.className)) << r.className.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral(".B ") + r.className + u'\n')) << r.className.toStdString();
    }
    for (const char* status : {"0", "1", "2", "3", "4"}) {
        EXPECT_TRUE(help.out.contains(QStringLiteral("\n  %1 ").arg(QString::fromLatin1(status)))) << status;
        EXPECT_TRUE(page.contains(QStringLiteral(".B %1\n").arg(QString::fromLatin1(status)))) << status;
    }
    EXPECT_TRUE(help.out.contains(QStringLiteral("crontab")));
    EXPECT_TRUE(page.contains(QStringLiteral("crontab")));
    EXPECT_TRUE(page.contains(QStringLiteral("korvina %1").arg(QStringLiteral(KORVINA_VERSION))))
        << "the manual page's heading names another version";
}
