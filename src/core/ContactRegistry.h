#pragma once

#include "DataUnit.h"

#include <QMutex>
#include <QString>

#include <memory>
#include <vector>

// The people the signed-in user can talk to. Owns its records; look-ups return records that
// stay valid until the registry is cleared. Every operation takes the list's lock.
class ContactRegistry
{
public:
    void add(std::unique_ptr<TMeInfo> contact);
    void clear();
    int count() const;
    // No range check: callers iterate from 0 to count() - 1.
    TMeInfo *at(int index) const;
    // Search from the newest record back; account and number compare ignoring ASCII case.
    TMeInfo *findById(const QString &userId) const;
    TMeInfo *findByPhoneNum(const QString &phoneNum) const;
    int onlineCountOfType(int userType) const;

    // Equality of two texts ignoring the case of ASCII letters only.
    static bool sameIgnoringAsciiCase(const QString &a, const QString &b);

private:
    mutable QMutex m_lock;
    std::vector<std::unique_ptr<TMeInfo>> m_contacts;
};
