/*
 * Each call answers through a zero-delay timer on m_context, so every callback runs on a later
 * turn of the event loop and a test must let that loop run. read succeeds only when the store is
 * available and holds the account. write stores only when available. remove deletes whether or not
 * the store is available, but reports availability.
 */
#pragma once

#include "PasswordStore.h"

#include <QMap>
#include <QObject>
#include <QTimer>

// A keychain in memory; "available" false plays a desktop without a keychain service.
class FakePasswordStore final : public PasswordStore
{
public:
    void read(const QString &account, std::function<void(bool, const QString &)> done) override
    {
        QTimer::singleShot(0, &m_context, [this, account, done] {
            if (done)
                done(available && entries.contains(account), entries.value(account));
        });
    }
    void write(const QString &account, const QString &password,
               std::function<void(bool)> done) override
    {
        QTimer::singleShot(0, &m_context, [this, account, password, done] {
            if (available)
                entries.insert(account, password);
            if (done)
                done(available);
        });
    }
    void remove(const QString &account, std::function<void(bool)> done) override
    {
        QTimer::singleShot(0, &m_context, [this, account, done] {
            entries.remove(account);
            if (done)
                done(available);
        });
    }

    bool available = true;
    QMap<QString, QString> entries;

private:
    QObject m_context; // answers never reach a store that is gone
};
