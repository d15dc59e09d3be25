#include "help/AboutForm.h"
#include "AppGlobals.h"

#include "data/DM.h"
#include "KorvinaVersion.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include <curl/curl.h>
#include <sodium.h>

namespace {

// Asks the connected engine itself through its SYSTEM context. A failed query gives "?" in that
// one row instead of keeping the whole window from opening.
QString engineVersion(Tdm* dm)
{
    try {
        return dm->SelectValue(QStringLiteral("select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database")).toString();
    } catch (const std::exception&) {
        return QStringLiteral("?");
    }
}

}  // namespace

QList<QPair<QString, QString>> TfrmAbout::Facts(Tdm* dm)
{
    const QString version = QStringLiteral(KORVINA_VERSION);
    const QString database = dm->LocalMode ? dm->DatabasePath : dm->ServerName + u':' + dm->DatabasePath;
    return {
        {QStringLiteral("Програма"), ProgramTitle()},
        {QStringLiteral("Версия"), version},
        {QStringLiteral("Папка с данни"), dm->Paths().dataFolder},
        {QStringLiteral("База данни"), database + (dm->LocalMode ? QStringLiteral(" (локална)") : QStringLiteral(" (сървър)"))},
        {QStringLiteral("Версия на базата"), dm->ReadConfigById(101)},
        {QStringLiteral("Firebird"), engineVersion(dm)},
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion())},
        {QStringLiteral("libcurl"), QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version)},
        {QStringLiteral("libsodium"), QString::fromLatin1(sodium_version_string())},
        {QStringLiteral("Система"), QSysInfo::prettyProductName()},
    };
}

TfrmAbout::TfrmAbout(Tdm* dm, QWidget* parent) : TfrmYesNo(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("За програмата"));
    btnCancel->hide();
    auto* v = new QVBoxLayout(Content());
    auto* title = new QLabel(ProgramTitle(), Content());
    title->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: 600; color: #3b5a7a;"));
    v->addWidget(title);
    v->addWidget(new QLabel(QStringLiteral("Информационна система за заложни къщи"), Content()));
    auto* grid = new QGridLayout;
    int r = 0;
    QStringList plain;
    for (const auto& [caption, value] : Facts(dm)) {
        auto* c = new QLabel(caption + u':', Content());
        auto* val = new QLabel(value, Content());
        val->setTextFormat(Qt::PlainText);
        val->setTextInteractionFlags(Qt::TextSelectableByMouse);   // support asks the operator to read these out
        val->setWordWrap(true);
        grid->addWidget(c, r, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(val, r, 1);
        plain << caption + QStringLiteral(": ") + value;
        ++r;
    }
    grid->setColumnStretch(1, 1);
    v->addSpacing(8);
    v->addLayout(grid);
    lblFacts = new QLabel(plain.join(u'\n'), Content());
    lblFacts->setObjectName(QStringLiteral("lblFacts"));
    lblFacts->hide();
    resize(560, 0);
    adjustSize();
}

void TfrmAbout::Execute(Tdm* dm, QWidget* parent)
{
    TfrmAbout dlg(dm, parent);
    dlg.exec();
}
