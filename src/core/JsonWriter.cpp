/*
 * Builds one flat JSON object as text, one member per call. The first member opens the brace,
 * later ones add a comma, and toString closes it. appendEscaped is shared with the reader's
 * serialiser, so both produce the same escaping.
 */
#include "JsonWriter.h"

void JsonWriter::appendEscaped(QString &out, QStringView text)
{
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Only NUL, quote, slash and backslash are escaped; line breaks and other control
        // characters pass through raw. For example, a/b is written as a\/b.
        if (c != 0 && c != u'"' && c != u'/' && c != u'\\')
            continue;
        // Characters that need no escape are copied in runs up to the special one, which is then
        // skipped and replaced by its escape.
        out += text.sliced(runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case 0:
            out += QLatin1String("\\u0000");
            break;
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'/':
            out += QLatin1String("\\/");
            break;
        default:
            out += QLatin1String("\\\\");
        }
    }
    // Copies whatever follows the last escaped character, or the whole text when none was found.
    out += text.sliced(runStart);
}

QString JsonWriter::quoted(QStringView text)
{
    QString out;
    out += QLatin1Char('"');
    appendEscaped(out, text);
    out += QLatin1Char('"');
    return out;
}

void JsonWriter::beginMember(QStringView name)
{
    m_text += m_text.isEmpty() ? QLatin1Char('{') : QLatin1Char(',');
    m_text += QLatin1Char('"');
    appendEscaped(m_text, name);
    m_text += QLatin1String("\":");
}

JsonWriter &JsonWriter::add(QStringView name, QStringView value)
{
    beginMember(name);
    m_text += QLatin1Char('"');
    appendEscaped(m_text, value);
    m_text += QLatin1Char('"');
    return *this;
}

JsonWriter &JsonWriter::add(QStringView name, qint64 value)
{
    beginMember(name);
    m_text += QString::number(value);
    return *this;
}

JsonWriter &JsonWriter::add(QStringView name, bool value)
{
    beginMember(name);
    m_text += value ? QLatin1String("true") : QLatin1String("false");
    return *this;
}

// The text is inserted unchecked, so it must already be valid JSON.
JsonWriter &JsonWriter::addRaw(QStringView name, QStringView json)
{
    beginMember(name);
    m_text += json;
    return *this;
}

QString JsonWriter::toString() const
{
    // With no members the result is {}; otherwise the open text needs only its closing brace.
    return m_text.isEmpty() ? QStringLiteral("{}") : m_text + QLatin1Char('}');
}
