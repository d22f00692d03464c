#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// An INI file with the semantics the program's settings always had: section and key names
// match without regard to letter case, anything missing reads as the caller's default, values
// are kept as written (commas, inner spaces, Chinese), Booleans are written "1"/"0".
// Files are written as UTF-8; an older file that is not valid UTF-8 is read as GBK.
// Every write reaches the disk at once, unless a Batch is open.
class ProfileFile
{
public:
    explicit ProfileFile(QString path);

    QString path() const { return m_path; }
    // Reads the file again; a missing or unreadable file reads as empty.
    void reload();
    // Replaces the contents with the given bytes (the file on disk is left alone).
    void loadBytes(QByteArrayView bytes);
    bool wasLegacyEncoding() const { return m_legacy; }

    bool hasSection(QStringView section) const;
    bool hasKey(QStringView section, QStringView key) const;
    QStringList sections() const;
    // The keys of a section, in file order.
    QStringList keys(QStringView section) const;

    QString readString(QStringView section, QStringView key, const QString &def = {}) const;
    int readInteger(QStringView section, QStringView key, int def) const;
    // Missing or empty: the default; otherwise true for anything but 0.
    bool readBool(QStringView section, QStringView key, bool def) const;

    bool writeString(QStringView section, QStringView key, const QString &value);
    bool writeInteger(QStringView section, QStringView key, int value);
    bool writeBool(QStringView section, QStringView key, bool value);

    // Files that hold a credential are written readable by their owner only.
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }

    // Writes made while a Batch lives reach the disk once, when it ends.
    class Batch
    {
    public:
        explicit Batch(ProfileFile &file)
            : m_file(file)
        {
            ++m_file.m_batchDepth;
        }
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        ProfileFile &m_file;
    };

    // Saves now; false when the file cannot be written.
    bool save();

private:
    qsizetype findSection(QStringView section) const;
    qsizetype findKey(qsizetype sectionLine, QStringView key) const;
    bool changed();

    QString m_path;
    QStringList m_lines;
    bool m_legacy = false;
    bool m_ownerOnly = false;
    bool m_dirty = false;
    int m_batchDepth = 0;
};
