/*
 * Each operation builds one QtKeychain job for the service name given at construction, keyed by
 * the account. It hands the caller's callback to the job's finished signal and then starts the
 * job. The job deletes itself once finished.
 */
#include "PasswordStore.h"

#include <qt6keychain/keychain.h>

KeychainPasswordStore::KeychainPasswordStore(QString service)
    : m_service(std::move(service))
{}

void KeychainPasswordStore::read(const QString &account,
                                 std::function<void(bool ok, const QString &password)> done)
{
    // Auto-delete frees the job after finished has been delivered, so nothing here keeps or
    // deletes it.
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(account);
    // Connected before start so the result cannot be missed. An empty callback is allowed, and the
    // result is then dropped.
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job *j) {
        if (done)
            done(j->error() == QKeychain::NoError,
                 static_cast<QKeychain::ReadPasswordJob *>(j)->textData());
    });
    job->start();
}

void KeychainPasswordStore::write(const QString &account, const QString &password,
                                  std::function<void(bool ok)> done)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(account);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job *j) {
        if (done)
            done(j->error() == QKeychain::NoError);
    });
    job->start();
}

void KeychainPasswordStore::remove(const QString &account, std::function<void(bool ok)> done)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job *j) {
        // A missing entry counts as success, since after removal the account has no password
        // either way.
        if (done)
            done(j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound);
    });
    job->start();
}
