/*
 * Produces and checks salted PBKDF2-SHA256 password strings, and still accepts rows that hold the
 * password as plain text. hash and verify share derive, so a stored iteration count and salt
 * reproduce the same 32-byte key.
 */
#include "PasswordHash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

const QString Prefix = QStringLiteral("pbkdf2-sha256");

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, 32);
}

// Comparison whose time does not depend on where the inputs differ.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString PasswordHash::hash(const QString &password, int iterations)
{
    // Each call draws a fresh 16-byte salt from the system generator, so hashing the same password
    // twice gives different strings.
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    // Base64 never contains '$', so the joined string always splits back into exactly four parts.
    return QStringList{Prefix, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(password, salt, iterations).toBase64())}
        .join(u'$');
}

bool PasswordHash::verify(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(u'$');
    // Anything that is not four '$' parts with the prefix is treated as a plainly stored password.
    // An empty stored value matches nothing.
    if (parts.size() != 4 || parts.at(0) != Prefix) {
        // A legacy row holding the password itself.
        return !stored.isEmpty() && sameBytes(password.toUtf8(), stored.toUtf8());
    }
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    // Counts outside 1..10,000,000 are rejected before deriving, which bounds the work a single
    // stored row can demand.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts.at(3).toLatin1());
    // An empty decoded key fails. Otherwise the derived key must equal the stored one in length
    // and in every byte.
    return !key.isEmpty() && sameBytes(derive(password, salt, iterations), key);
}

bool PasswordHash::needsRehash(const QString &stored)
{
    // Only the prefix is checked, so a hashed row with a lower iteration count is not flagged.
    return !stored.startsWith(Prefix + u'$');
}
