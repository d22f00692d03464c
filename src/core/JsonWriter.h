#pragma once

#include <QString>
#include <QStringView>

// Builds one compact JSON object with the wire's escaping rule: exactly NUL, '"', '/' and '\'
// are escaped; control characters and non-ASCII text are written as they are.
// Members come out in the order they were added.
class JsonWriter
{
public:
    JsonWriter &add(QStringView name, QStringView value);
    JsonWriter &add(QStringView name, const QString &value)
    {
        return add(name, QStringView(value));
    }
    JsonWriter &add(QStringView name, const char *value) = delete; // say QStringLiteral
    JsonWriter &add(QStringView name, qint64 value);
    JsonWriter &add(QStringView name, int value) { return add(name, qint64(value)); }
    JsonWriter &add(QStringView name, bool value);
    // `json` must already be a JSON text (an object or array built by another writer).
    JsonWriter &addRaw(QStringView name, QStringView json);
    JsonWriter &addRaw(QStringView name, const QString &json)
    {
        return addRaw(name, QStringView(json));
    }

    // The finished object; "{}" when nothing was added.
    QString toString() const;

    static void appendEscaped(QString &out, QStringView text);
    static QString quoted(QStringView text);

private:
    void beginMember(QStringView name);

    QString m_text;
};
