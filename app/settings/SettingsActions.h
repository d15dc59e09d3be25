#pragma once
#include <QString>
#include <QUrl>
#include <functional>

class TBaseMainForm;
class Tdm;
struct TListSpec;

// Puts the handlers of the shop settings, the clauses, the templates, the
// bank accounts, the about window, the guide and the web pages on the main
// window's actions.
void InstallSettingsActions(TBaseMainForm* mainForm, Tdm* dm);

// Shows the entries that depend on the shop's settings: the head office's
// "Импорт на данни от обект" and "Обекти" only at the head office, "Уроци"
// and the web pages only while their address is set. Run at the start and
// after "Настройки".
void RefreshShopEntries(TBaseMainForm* mainForm, Tdm* dm);

// A web address of the configuration key usable by OpenWebPage: http(s) only.
bool WebPageSet(Tdm* dm, const QString& configKey);

// "Банкови сметки": the shop's own accounts on qBankAccounts.
TListSpec BankAccountsListSpec();

// Opens the web address stored under the configuration key, or tells that none is set.
bool OpenWebPage(const QString& configKey, const QString& what);
// Tests answer the browser here.
extern std::function<bool(const QUrl&)> OpenWebPageHook;
