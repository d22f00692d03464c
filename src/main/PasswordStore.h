#pragma once

#include <QString>

#include <functional>

// Where remembered passwords are kept. Answers come later, on the calling thread; ok is false
// when no keychain service is running (or it refused), and the caller then falls back.
class PasswordStore
{
public:
    virtual ~PasswordStore() = default;
    virtual void read(const QString &account,
                      std::function<void(bool ok, const QString &password)> done) = 0;
    virtual void write(const QString &account, const QString &password,
                       std::function<void(bool ok)> done) = 0;
    virtual void remove(const QString &account, std::function<void(bool ok)> done) = 0;
};

// The desktop's keychain (Secret Service or KWallet).
class KeychainPasswordStore : public PasswordStore
{
public:
    explicit KeychainPasswordStore(QString service = QStringLiteral("Brightway Trade"));
    void read(const QString &account,
              std::function<void(bool ok, const QString &password)> done) override;
    void write(const QString &account, const QString &password,
               std::function<void(bool ok)> done) override;
    void remove(const QString &account, std::function<void(bool ok)> done) override;

private:
    QString m_service;
};
