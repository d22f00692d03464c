#include "JsonWriter.h"

void JsonWriter::appendEscaped(QString &out, QStringView text)
{
    out.reserve(out.size() + text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0:
            out += QLatin1String("\\u0000");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '/':
            out += QLatin1String("\\/");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            out += c;
        }
    }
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

JsonWriter &JsonWriter::addRaw(QStringView name, QStringView json)
{
    beginMember(name);
    m_text += json;
    return *this;
}

QString JsonWriter::toString() const
{
    return m_text.isEmpty() ? QStringLiteral("{}") : m_text + QLatin1Char('}');
}
