#pragma once
#include <QString>
#include <optional>

// Protects passwords kept in the settings file: libsodium secretbox with a key
// of this user, kept in a file readable by the user alone (0600) in the user's
// config folder. A protected value reads "sb1:" + Base64(nonce + ciphertext).
namespace SecretBox {

void setKeyFolder(const QString& folder);   // default: the user's config folder of the program
QString keyFolder();

bool isProtected(const QString& stored);
QString protect(const QString& plain);                         // throws std::runtime_error without a key
std::optional<QString> unprotect(const QString& stored);       // nullopt when it cannot be opened

} // namespace SecretBox
