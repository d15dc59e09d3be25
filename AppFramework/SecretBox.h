#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Protects passwords kept in the settings file: libsodium secretbox with a key
// of this user, kept in a file readable by the user alone (0600) in the user's
// config folder. A protected value reads "sb1:" + Base64(nonce + ciphertext).
//
// Nothing here throws or aborts: a key file that cannot be used is refused
// with a Bulgarian reason (told to the operator once through Messages()), and
// the value then reads as absent.
namespace SecretBox {

void setKeyFolder(const QString& folder);   // default: the user's config folder of the program
QString keyFolder();
QString keyFilePath();

bool isProtected(const QString& stored);
std::optional<QString> protect(const QString& plain);          // nullopt when there is no usable key
std::optional<QString> unprotect(const QString& stored);       // nullopt when it cannot be opened

// The key itself. With create set, a missing key (or an empty file, which
// can only be left by an interrupted creation and so sealed nothing) is made
// anew: written to a temporary file, synced, then renamed into place.
// Refused: wrong size, a mode open to group or others, another owner, not a
// regular file. nullopt with the reason in *error.
std::optional<QByteArray> loadKey(bool create, QString* error);

} // namespace SecretBox
