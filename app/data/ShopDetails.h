#pragma once
// The shop's own description (name, town, address, name of the site) lives in
// the database, so every workstation prints the same shop. Older versions kept
// it in each workstation's settings file; a value found only there is moved
// into the database at start.

#include <QString>

class TBaseDM;
class TXMLSettings;

namespace ShopDetails {

// The configuration name (APP_CONFIG) of a settings-file key of the shop's
// description ("clientinfo\company" -> "SHOP_COMPANY"); empty for any other key.
QString ConfigKeyFor(const QString& settingsKey);

inline constexpr const char* kCompany = "SHOP_COMPANY";
inline constexpr const char* kCity = "SHOP_CITY";
inline constexpr const char* kAddress = "SHOP_ADDRESS";
inline constexpr const char* kSite = "SHOP_SITE";

// Every value the database lacks and this workstation's settings file holds
// goes into the database, in one unit of work. Returns how many moved.
int MoveFromSettingsFile(TBaseDM& dm, TXMLSettings* settings);

// This shop is the head office of a chain: it takes the branches' files in
// ("HEAD_OFFICE" = "1", set in "Настройки"; a database that has branches is one).
inline constexpr const char* kHeadOfficeKey = "HEAD_OFFICE";
bool IsHeadOffice(TBaseDM& dm);

// A branch code as typed: a whole number from 1 on, written without leading
// zeros ("07" is refused: the import looks the code up as text). Empty when
// the text is one, else the reason for the operator.
QString BranchCodeProblem(const QString& text);

} // namespace ShopDetails
