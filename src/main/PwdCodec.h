#pragma once

#include <QString>

#include <optional>

// The legacy scramble of a remembered password in "Local.ini": hexadecimal text, every byte
// XORed with each byte of a key. It hides nothing; it is read so that passwords remembered by
// earlier installations still work, and written only where no keychain runs.
QString StrToHex(const QString &s);
QString HexToStr(const QString &h);
// Empty when the password cannot be kept in this form (a character above U+00FF would not
// come back as it was).
QString EncodePwd(const QString &plain, const QString &key);
// No value for a stored text that is not the scrambled form (odd length, not hexadecimal).
std::optional<QString> DecodePwd(const QString &stored, const QString &key);
