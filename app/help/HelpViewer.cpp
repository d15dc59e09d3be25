#include "help/HelpViewer.h"

#include "ui/MessageForm.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

QString TfrmHelp::GuideFolder(const QString& programFolder)
{
    const QString app = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    for (const QString& c : {app + QStringLiteral("/guide"), app + QStringLiteral("/../share/korvina/guide")})
        if (QFileInfo(c + QStringLiteral("/index.md")).isFile()) return QDir(c).canonicalPath();
    if (QFileInfo(QStringLiteral(":/guide/index.md")).isFile()) return QStringLiteral(":/guide");
    return QString();
}

QUrl TfrmHelp::GuideUrl(const QString& folder, const QString& page)
{
    if (folder.startsWith(u':')) return QUrl(QStringLiteral("qrc") + folder + u'/' + page);
    return QUrl::fromLocalFile(folder + u'/' + page);
}

TfrmHelp::TfrmHelp(QWidget* parent) : TfrmBaseForm(parent)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Помощна информация"));
    setWindowFlag(Qt::Window);
    auto* v = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("< Назад"), this);
    auto* home = new QPushButton(QStringLiteral("Съдържание"), this);
    auto* close = new QPushButton(QStringLiteral("Затвори"), this);
    for (QPushButton* b : {back, home, close}) b->setAutoDefault(false);
    bar->addWidget(back);
    bar->addWidget(home);
    bar->addStretch();
    bar->addWidget(close);
    v->addLayout(bar);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenLinks(true);
    Browser->setOpenExternalLinks(true);
    v->addWidget(Browser, 1);
    const QString folder = GuideFolder();
    Browser->setSearchPaths({folder});
    Browser->setSource(GuideUrl(folder, QStringLiteral("index.md")), QTextDocument::MarkdownResource);
    connect(back, &QPushButton::clicked, Browser, &QTextBrowser::backward);
    connect(home, &QPushButton::clicked, Browser, &QTextBrowser::home);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    resize(1000, 680);
}

bool TfrmHelp::Open(QWidget* parent)
{
    // Turns null by itself when the window is destroyed, whether by closing or along with its
    // parent, so the next call builds a new one.
    static QPointer<TfrmHelp> open;
    if (GuideFolder().isEmpty()) {
        ShowMessageBox(QStringLiteral("Ръководството не е намерено до програмата (папка \"guide\")."), mtWarning, mbOK);
        return false;
    }
    if (!open) {
        open = new TfrmHelp(parent);
        // Closing would otherwise only hide the window, and the pointer would keep the old page
        // and history.
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->show();
    open->raise();
    open->activateWindow();
    return true;
}
