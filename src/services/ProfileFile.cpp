/*
 * Holds an INI file as a list of its text lines and answers each read by scanning those lines, so
 * comments, blank lines and key order survive every write. The constructor calls reload, which
 * reads the file and hands the bytes to loadBytes to decode and split. Reads go through
 * findSection and findKey. Writes edit the lines in place and then call changed, which saves the
 * whole file at once unless a Batch is open. In that case the outermost Batch saves once, when it
 * ends. A save always writes UTF-8 with "\n" line ends, through a temporary file.
 */
#include "ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <optional>

namespace {

// Views into a line of m_lines, valid only while that line is unchanged.
struct Entry
{
    QStringView key;
    QStringView value;
};

// "[name]" gives the name; anything else gives nothing.
std::optional<QStringView> sectionName(QStringView line)
{
    // Leading spaces are allowed, and so is text after the closing bracket: "  [ Login ] x" gives
    // "Login", while "[Login" gives nothing.
    line = line.trimmed();
    if (!line.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = line.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    // The name is between the first '[' and the first ']', trimmed of spaces.
    return line.sliced(1, close - 1).trimmed();
}

// Splits at the first '=', so a value may itself hold '='. A line with no '=', an empty key, or a
// key starting with ';' (a comment) is not an entry.
std::optional<Entry> entryOf(QStringView line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    const QStringView key = line.first(eq).trimmed();
    if (key.isEmpty() || key.startsWith(u';'))
        return std::nullopt;
    return Entry{key, line.sliced(eq + 1).trimmed()};
}

bool sameName(QStringView a, QStringView b)
{
    // Names are compared without regard to letter case, so "[login]" finds "[Login]".
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool parseInt(QStringView text, int &value)
{
    bool ok = false;
    // Only base 10, so "0x10" fails. Trimming lets " 7 " parse as 7.
    value = text.trimmed().toInt(&ok, 10);
    return ok;
}

} // namespace

ProfileFile::ProfileFile(QString path)
    : m_path(std::move(path))
{
    reload();
}

ProfileFile::Batch::~Batch()
{
    // Only the outermost Batch saves, since nested ones only count m_batchDepth down. Nothing is
    // written if no write changed a line.
    if (--m_file.m_batchDepth == 0 && m_file.m_dirty)
        m_file.save();
}

void ProfileFile::reload()
{
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        loadBytes(file.readAll());
    else
        loadBytes({});
}

void ProfileFile::loadBytes(QByteArrayView bytes)
{
    QString text;
    // A stateless decoder reports any invalid UTF-8 sequence through hasError. That error is the
    // only sign used to pick GBK, and m_legacy records it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(bytes);
    m_legacy = utf8.hasError();
    if (m_legacy) {
        QStringDecoder gbk("GBK");
        text = gbk.decode(bytes);
    }
    // A leading byte-order mark would otherwise become part of the first section name and stop it
    // from matching.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Splitting on '\n' and then chopping '\r' accepts both LF and CRLF files.
    m_lines = text.split(u'\n');
    for (QString &line : m_lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // Drops the empty piece left by a final newline: "a\n" gives ["a", ""], which becomes ["a"].
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    // Freshly loaded lines match the disk, so a Batch that writes nothing will not save.
    m_dirty = false;
}

qsizetype ProfileFile::findSection(QStringView section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines.at(i));
        if (name && sameName(*name, section))
            return i;
    }
    return -1;
}

qsizetype ProfileFile::findKey(qsizetype sectionLine, QStringView key) const
{
    // Searches only inside the section, stopping at the next section line. A key that appears in a
    // later section of the same name is not found, because findSection returns the first match.
    for (qsizetype i = sectionLine + 1; i < m_lines.size(); ++i) {
        const QString &line = m_lines.at(i);
        if (sectionName(line))
            break;
        const auto entry = entryOf(line);
        if (entry && sameName(entry->key, key))
            return i;
    }
    return -1;
}

bool ProfileFile::hasSection(QStringView section) const
{
    return findSection(section) >= 0;
}

bool ProfileFile::hasKey(QStringView section, QStringView key) const
{
    const qsizetype s = findSection(section);
    return s >= 0 && findKey(s, key) >= 0;
}

QStringList ProfileFile::sections() const
{
    QStringList names;
    for (const QString &line : m_lines) {
        if (const auto name = sectionName(line))
            names.append(name->toString());
    }
    return names;
}

QStringList ProfileFile::keys(QStringView section) const
{
    QStringList names;
    const qsizetype s = findSection(section);
    // For a missing section, the loop starts past the end and the result is an empty list.
    for (qsizetype i = s < 0 ? m_lines.size() : s + 1; i < m_lines.size(); ++i) {
        if (sectionName(m_lines.at(i)))
            break;
        if (const auto entry = entryOf(m_lines.at(i)))
            names.append(entry->key.toString());
    }
    return names;
}

QString ProfileFile::readString(QStringView section, QStringView key, const QString &def) const
{
    const qsizetype s = findSection(section);
    const qsizetype k = s < 0 ? -1 : findKey(s, key);
    if (k < 0)
        return def;
    // findKey only returns lines where entryOf succeeded, so dereferencing the optional here is
    // sound.
    return entryOf(m_lines.at(k))->value.toString();
}

int ProfileFile::readInteger(QStringView section, QStringView key, int def) const
{
    int value = 0;
    return parseInt(readString(section, key), value) ? value : def;
}

bool ProfileFile::readBool(QStringView section, QStringView key, bool def) const
{
    const QString text = readString(section, key).trimmed();
    if (text.isEmpty())
        return def;
    int value = 0;
    // Non-numeric text such as "yes" fails to parse and reads as true. Only text that parses to 0
    // reads as false.
    return !parseInt(text, value) || value != 0;
}

bool ProfileFile::writeString(QStringView section, QStringView key, const QString &value)
{
    // A value cannot span lines in this format.
    QString flat = value;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString line = key.toString() + u'=' + flat;

    qsizetype s = findSection(section);
    if (s < 0) {
        // A new section goes at the end, after one blank line unless the file already ends with a
        // blank line.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(u'[' + section.toString() + u']');
        m_lines.append(line);
        return changed();
    }
    const qsizetype k = findKey(s, key);
    if (k >= 0) {
        // An equal value, compared after trimming as reads do, leaves the file untouched and
        // reports success without saving.
        if (entryOf(m_lines.at(k))->value == QStringView(flat).trimmed())
            return true;
        m_lines[k] = line;
        return changed();
    }
    // Append after the section's last entry, before any blank lines that separate it.
    qsizetype end = s + 1;
    // First finds where the next section starts, or the end of the file.
    while (end < m_lines.size() && !sectionName(m_lines.at(end)))
        ++end;
    while (end > s + 1 && m_lines.at(end - 1).trimmed().isEmpty())
        --end;
    m_lines.insert(end, line);
    return changed();
}

bool ProfileFile::writeInteger(QStringView section, QStringView key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool ProfileFile::writeBool(QStringView section, QStringView key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool ProfileFile::changed()
{
    m_dirty = true;
    // Inside a Batch, a write returns true without touching the disk, so the result of that save
    // is not reported to the caller.
    return m_batchDepth > 0 || save();
}

bool ProfileFile::save()
{
    // Creates missing parent folders, so a first save into a new profile folder can succeed.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("[ProfileFile.save] %s: %s", qUtf8Printable(m_path),
                 qUtf8Printable(file.errorString()));
        return false;
    }
    // Set before commit, so the replaced file has these permissions from its first appearance.
    if (m_ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray bytes;
    for (const QString &line : std::as_const(m_lines)) {
        bytes += line.toUtf8();
        // Every line, the last one included, ends with '\n', so reading the file again gives the
        // same lines.
        bytes += '\n';
    }
    file.write(bytes);
    if (!file.commit()) {
        qWarning("[ProfileFile.save] %s: %s", qUtf8Printable(m_path),
                 qUtf8Printable(file.errorString()));
        return false;
    }
    m_dirty = false;
    // Once saved, the file is UTF-8 whatever encoding it was read in.
    m_legacy = false;
    return true;
}
