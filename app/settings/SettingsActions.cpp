// The shop's settings, catalogues and the maker's pages as the main window reaches them.
#include "settings/SettingsActions.h"

#include "BaseMainForm.h"
#include "data/DM.h"
#include "grid/ListForm.h"
#include "settings/ClientDataForm.h"
#include "data/ShopDetails.h"
#include "settings/DocClausesForm.h"
#include "settings/TemplatesForm.h"
#include "ui/MessageForm.h"

#include <QDesktopServices>
#include <QAction>
#include <QMenu>
#include <QUrl>

// Empty by default. While it is set, OpenWebPage returns its answer and does not reach the
// desktop's browser. It is asked after the scheme check, so the addresses it gets are http or
// https ones.
std::function<bool(const QUrl&)> OpenWebPageHook;

TListSpec BankAccountsListSpec()
{
    TListSpec s;
    s.caption = QStringLiteral("Банкови сметки");
    s.section = QStringLiteral("BANK_ACCOUNTS");
    s.keyField = QStringLiteral("ID");
    // Titles hold Cyrillic and go through fromUtf8; field names are plain ASCII, for which
    // fromLatin1 is enough.
    auto col = [](const char* field, const char* title, int width, bool visible = true) {
        TGridColumn c;
        c.field = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.visible = visible;
        return c;
    };
    // The key stays among the columns, hidden and read-only, because the update and the delete
    // find their row by it.
    TGridColumn id = col("ID", "Код", 50, false);
    id.readOnly = true;
    s.columns = {id, col("BANK_NAME", "Банка", 260), col("BANK_CODE", "Код (BIC)", 110), col("ACCOUNT_CODE", "Сметка (IBAN)", 240)};
    s.sortFields = {QStringLiteral("ID"), QStringLiteral("BANK_NAME"), QStringLiteral("BANK_CODE"), QStringLiteral("ACCOUNT_CODE")};
    s.sortExpressions = s.sortFields;
    // IS_VAT_ACCOUNT and CLIENT_ID are written back although the grid has no column for them, so
    // the dataset's row must carry both. ID is not in the set list: an edit cannot move an account
    // to another key.
    s.modifySQL = QStringLiteral("update BANK_ACCOUNTS set BANK_NAME = :BANK_NAME, BANK_CODE = :BANK_CODE, ACCOUNT_CODE = :ACCOUNT_CODE, "
                                 "IS_VAT_ACCOUNT = :IS_VAT_ACCOUNT, CLIENT_ID = :CLIENT_ID where ID = :OLD_ID");
    s.deleteSQL = QStringLiteral("delete from BANK_ACCOUNTS where ID = :OLD_ID");
    s.width = 720;
    s.height = 420;
    return s;
}

namespace {
// only web addresses: a stored "file:" or program path must not be started from here
QUrl webAddress(Tdm* dm, const QString& configKey)
{
    const QString text = dm ? dm->ReadConfig(configKey, QString()).trimmed() : QString();
    const QUrl url = QUrl::fromUserInput(text);
    if (text.isEmpty() || !url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return QUrl();
    return url;
}

struct WebEntry { const char* action; const char* key; };
const WebEntry kWebEntries[] = {
    {"actnLessons", "VIDEO_LESSONS_URL"},     {"actnVideoLessons", "VIDEO_LESSONS_URL"},
    {"actnMakerPage", "MAKER_URL"},           {"actnProductPage", "PRODUCT_URL"},
    {"actnSocialPage", "SOCIAL_URL"},
};
} // namespace

bool WebPageSet(Tdm* dm, const QString& configKey)
{
    return webAddress(dm, configKey).isValid();
}

void RefreshShopEntries(TBaseMainForm* mf, Tdm* dm)
{
    auto show = [mf](const char* name, bool visible) {
        if (QAction* a = mf->Action(QString::fromLatin1(name))) a->setVisible(visible);
        // an entry on the toolbar has its button's slot too
        if (QAction* slot = mf->findChild<QAction*>(QStringLiteral("tb_") + QLatin1String(name))) slot->setVisible(visible);
    };
    const bool headOffice = ShopDetails::IsHeadOffice(*dm);
    show("actnImport", headOffice);
    show("actnBranches", headOffice);
    for (const WebEntry& e : kWebEntries) show(e.action, WebPageSet(dm, QString::fromLatin1(e.key)));
}

bool OpenWebPage(const QString& configKey, const QString& what)
{
    Tdm* dm = Tdm::instance();
    const QUrl url = webAddress(dm, configKey);
    if (!url.isValid()) {
        ShowMessageBox(QStringLiteral("Не е зададен адрес за \"%1\". Въведете го в Системни -> Настройки, страница \"Общи\".").arg(what),
                       mtInformation, mbOK);
        return false;
    }
    if (OpenWebPageHook) return OpenWebPageHook(url);
    return QDesktopServices::openUrl(url);
}

void InstallSettingsActions(TBaseMainForm* mf, Tdm* dm)
{
    mf->SetHandler(QStringLiteral("actnShopSettings"), [mf, dm] {
        if (TfrmClientData::Execute(dm, mf)) RefreshShopEntries(mf, dm);
    });
    mf->SetHandler(QStringLiteral("actnClauses"), [mf, dm] { TfrmDocClauses::Execute(dm, mf); });
    mf->SetHandler(QStringLiteral("actnTemplates"), [mf, dm] {
        mf->ShowKept(QStringLiteral("templates"), [mf, dm] { return new TfrmTemplates(dm, mf); });
    });
    mf->SetHandler(QStringLiteral("actnBankAccounts"), [mf, dm] { TfrmList::Open(mf, dm->qBankAccounts, BankAccountsListSpec()); });
    const auto video = [] { OpenWebPage(QStringLiteral("VIDEO_LESSONS_URL"), QStringLiteral("Видео уроци")); };
    mf->SetHandler(QStringLiteral("actnVideoLessons"), video);
    mf->SetHandler(QStringLiteral("actnLessons"), video);

    // the maker's pages, after the separator of the documentation menu
    QMenu* docs = nullptr;
    for (QMenu* m : mf->findChildren<QMenu*>())
        if (m->title() == QStringLiteral("Ръководство")) docs = m;
    if (!docs) {
        RefreshShopEntries(mf, dm);
        return;
    }
    QAction* before = mf->Action(QStringLiteral("actnVideoLessons"));
    struct Page { const char* name; const char* caption; const char* key; };
    const Page pages[] = {{"actnMakerPage", "Страница на производителя", "MAKER_URL"},
                          {"actnProductPage", "Страница на продукта", "PRODUCT_URL"},
                          {"actnSocialPage", "Социална мрежа", "SOCIAL_URL"}};
    for (const Page& p : pages) {
        const QString caption = QString::fromUtf8(p.caption), key = QString::fromLatin1(p.key);
        QAction* a = mf->MakeAction(QString::fromLatin1(p.name), caption, QString(), 0, false,
                                    [caption, key] { OpenWebPage(key, caption); });
        docs->insertAction(before, a);
    }
    docs->insertSeparator(before);
    RefreshShopEntries(mf, dm);
}
