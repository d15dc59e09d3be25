#pragma once
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

class TBaseDM;
class TDataSet;
class TFilterBuilder;
class Tdm;

// The clients' rules that need no window: the display name, the payer
// colour, the delete refusal, the search over the register's rows and the
// call parameters through which other windows ask for a client.
namespace Clients {

// Counters of the clients' keys.
constexpr int kClientCounter = 2;
constexpr int kContactCounter = 5;

// The right item that opens the register.
constexpr int kRegisterRight = 7;

// CLIENTS.CLIENT_COLOR
constexpr int kCorrectPayer = 0;
constexpr int kDefaultingPayer = 1;

// NAME_DISPLAY: first name, then a blank and the middle name when it is not
// null, then a blank and the last name.
QString NameDisplay(const QVariant& first, const QVariant& middle, const QVariant& last);

// Gives the client datasets of the data module what the windows expect of
// them: the editable qClients (keys from counter 2, the look-up re-read after
// every post) and NAME_DISPLAY on qClients and qClientsLookup. Safe to call
// more than once; open datasets are re-read when they change.
void SetupClientDataSets(Tdm& dm);

// The colour of a defaulting payer: the window colour blended 30 % toward red.
QColor DefaultingPayerColor(const QColor& windowColor);
// Background of a register row by its CLIENT_COLOR; invalid = the default colour.
QColor RowColor(const QVariant& clientColor, const QColor& windowColor);

// Rows that keep a client from being deleted: its pawn contracts and its
// consumer credits.
int ClientUsageCount(TBaseDM& dm, const QVariant& clientId);
QString DeleteRefusalText(int count);
// The register's RefuseDelete: true (after telling the operator) when the client is in use.
bool RefuseClientDelete(TBaseDM& dm, const QVariant& clientId);
// The register's BeforeDelete: the contact lines go with the client.
void DeleteClientContacts(TBaseDM& dm, const QVariant& clientId);

// Quick search of the register: the fields searched, in order, and the scan.
QStringList QuickSearchFields();
// Index of the first row from `fromRow` on whose searched fields contain the
// text (ignoring case); -1 when none does.
int FindClientRow(const TDataSet& ds, const QString& text, int fromRow);
QString NotFoundText(bool nextMode);

// "Нов Заем" and "Нова Бланка" are enabled only outside picking mode and
// on a client row.
bool ClientActionsEnabled(bool selectionMode, const QVariant& currentId);
// "Нова Бланка" is offered only when BLANK_ON is "1".
bool BlankFormOffered(TBaseDM& dm);

// --- call parameters -----------------------------------------------------
inline const char* const kReturnSelection = "CLIENTS::RETURN_SELECTION";
inline const char* const kSelection = "CLIENTS::SELECTION";
inline const char* const kContractClient = "EDIT_CONTRACT::CLIENT_ID";

// Caller side: ask the register to open in picking mode ...
void RequestSelection();
// ... and, after it closed, the picked client id or -1.
int TakeSelection();
// Register side: whether it was opened to pick (takes the request).
bool TakeSelectionRequest();
// Register side, on close after a pick.
void PutSelection(const QVariant& clientId);

// "Нов Заем" / "Нова Бланка" for a client: leaves the id for the contract
// entry (or the blank form) and runs the main window's action ("actnNewContract"
// or "actnBlank"). False when there is no main window or no such action.
bool StartContractFor(const QVariant& clientId);
bool StartBlankFor(const QVariant& clientId);
// Runs an action of the main window by its name; false when there is none.
bool RunMainAction(const QString& objectName);

} // namespace Clients
