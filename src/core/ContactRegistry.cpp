/*
 * Holds owned contact records in a vector guarded by one mutex, and each method locks it only for
 * the length of its own call, so a returned pointer stays usable until clear() drops the records.
 * Lookups by account or phone number walk from the newest record back and compare with ASCII-only
 * case folding.
 */
#include "ContactRegistry.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

char16_t foldAscii(char16_t c)
{
    // Only A to Z are lowered; any other character, including non-ASCII letters, compares as it
    // is.
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

bool ContactRegistry::sameIgnoringAsciiCase(const QString &a, const QString &b)
{
    // Sizes are counted in UTF-16 code units, so texts of different length never match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i].unicode()) != foldAscii(b[i].unicode()))
            return false;
    }
    return true;
}

void ContactRegistry::add(std::unique_ptr<TMeInfo> contact)
{
    // A null record is ignored rather than stored.
    if (!contact)
        return;
    QMutexLocker locker(&m_lock);
    m_contacts.push_back(std::move(contact));
}

void ContactRegistry::clear()
{
    QMutexLocker locker(&m_lock);
    m_contacts.clear();
}

int ContactRegistry::count() const
{
    QMutexLocker locker(&m_lock);
    return int(m_contacts.size());
}

TMeInfo *ContactRegistry::at(int index) const
{
    QMutexLocker locker(&m_lock);
    return m_contacts[size_t(index)].get();
}

TMeInfo *ContactRegistry::findById(const QString &userId) const
{
    QMutexLocker locker(&m_lock);
    // Searching in reverse makes the latest added record win when two share an id: with "Ann"
    // added after "ann", findById("ANN") returns the "Ann" record.
    const auto it = std::find_if(m_contacts.rbegin(), m_contacts.rend(), [&](const auto &c) {
        return sameIgnoringAsciiCase(c->UserId, userId);
    });
    return it == m_contacts.rend() ? nullptr : it->get();
}

TMeInfo *ContactRegistry::findByPhoneNum(const QString &phoneNum) const
{
    QMutexLocker locker(&m_lock);
    const auto it = std::find_if(m_contacts.rbegin(), m_contacts.rend(), [&](const auto &c) {
        return sameIgnoringAsciiCase(c->PhoneNum, phoneNum);
    });
    return it == m_contacts.rend() ? nullptr : it->get();
}

int ContactRegistry::onlineCountOfType(int userType) const
{
    QMutexLocker locker(&m_lock);
    return int(std::count_if(m_contacts.begin(), m_contacts.end(), [&](const auto &c) {
        return c->IsOnline && c->UserType == userType;
    }));
}
