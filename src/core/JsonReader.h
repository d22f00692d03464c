#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace simdjson::dom {
class document;
}

class JsonValue;
// The elements of an array, in order.
using JsonArray = QList<JsonValue>;

// A read-only view of one value inside a JsonDocument. Every read coerces as the protocol
// expects (a missing member reads as 0, false or empty; "12" reads as the integer 12;
// any non-empty string reads as true ...), so callers never check types themselves.
// A view is valid while its document lives.
class JsonValue
{
public:
    JsonValue() = default;

    bool exists() const { return m_valid; }
    bool isNull() const;
    bool isObject() const;
    bool isArray() const;
    bool isString() const;

    // Member `key` of an object; a missing value for anything else.
    JsonValue operator[](std::string_view key) const;

    qint64 toInt64() const;
    int toInt() const { return static_cast<int>(toInt64()); } // narrowed like a 32-bit field
    bool toBool() const;
    QString toString() const;
    double toDouble() const;
    // The elements of an array; empty for anything else.
    JsonArray toArray() const;
    // The value as compact JSON text, strings escaped with the wire's rule.
    QString toJson() const;
    // The same, with the values of the given top-level members replaced by asterisks.
    QString toJsonMasking(std::initializer_list<std::string_view> keys) const;

    // Shorthands for the member reads that bodies consist of.
    qint64 int64Of(std::string_view key) const { return (*this)[key].toInt64(); }
    int intOf(std::string_view key) const { return (*this)[key].toInt(); }
    bool boolOf(std::string_view key) const { return (*this)[key].toBool(); }
    QString stringOf(std::string_view key) const { return (*this)[key].toString(); }
    double doubleOf(std::string_view key) const { return (*this)[key].toDouble(); }
    JsonArray arrayOf(std::string_view key) const;

private:
    friend class JsonDocument;
    // A simdjson element handle (a document pointer and a tape index), kept opaque so that
    // the parser's header stays out of everything that reads JSON.
    alignas(8) std::byte m_handle[16] = {};
    bool m_valid = false;
};

// One parsed JSON text. Raw control characters inside string literals are accepted (the wire
// writer leaves line breaks unescaped); everything else must be valid JSON.
class JsonDocument
{
public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(JsonDocument &&) noexcept;
    JsonDocument &operator=(JsonDocument &&) noexcept;
    JsonDocument(const JsonDocument &) = delete;
    JsonDocument &operator=(const JsonDocument &) = delete;

    // False for an empty or malformed text; never throws.
    bool parse(QStringView text);
    bool parseUtf8(std::string_view utf8);
    bool isValid() const { return m_root.exists(); }
    JsonValue root() const { return m_root; }

    // Escapes raw control characters that stand inside string literals so that a strict
    // parser takes the text. Returns false (and leaves `out` alone) when nothing needs it.
    static bool escapeRawControls(std::string_view utf8, std::string &out);

private:
    std::unique_ptr<simdjson::dom::document> m_doc;
    JsonValue m_root;
};
