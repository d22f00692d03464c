#pragma once

#include <QString>

// Stored account passwords: "pbkdf2-sha256$ITERATIONS$SALT$KEY" (salt and key in base64).
// Rows written before hashing hold the password itself; they still verify, and
// needsRehash() tells the caller to store the hashed form.
namespace PasswordHash {

inline constexpr int DefaultIterations = 100000;

QString hash(const QString &password, int iterations = DefaultIterations);
bool verify(const QString &password, const QString &stored);
bool needsRehash(const QString &stored);

} // namespace PasswordHash
