/*
 * Implements the coercing JSON reader on simdjson's DOM parser, along with its compact
 * re-serialiser. JsonDocument parses into a document it owns, after escaping raw control
 * characters inside string literals. It stores the root as a 16-byte copy of a simdjson element
 * inside a JsonValue. Each JsonValue read copies that element back out, checks its type and
 * converts it; member and array access store new handles the same way. Text output goes through
 * writeJson, which reuses JsonWriter's escaping and can mask chosen top-level members.
 */
#include "JsonReader.h"

#include "JsonWriter.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace dom = simdjson::dom;

namespace {

// These checks make the byte copies below legal: a simdjson element must fit the 16-byte,
// 8-aligned handle and be trivially copyable.
static_assert(sizeof(dom::element) <= 16 && alignof(dom::element) <= 8);
static_assert(std::is_trivially_copyable_v<dom::element>);

dom::element elementOf(const std::byte (&handle)[16])
{
    dom::element e;
    std::memcpy(static_cast<void *>(&e), handle, sizeof e);
    return e;
}

void storeElement(std::byte (&handle)[16], const dom::element &e)
{
    std::memcpy(handle, static_cast<const void *>(&e), sizeof e);
}

// The whole text must be an optionally signed decimal integer that fits in 64 bits.
bool parseInteger(std::string_view text, qint64 &value)
{
    if (text.empty())
        return false;
    // from_chars accepts a leading minus but not a plus, so one plus is stripped first. "+12"
    // reads as 12, while "12a" fails because the parse must reach the end of the text.
    if (text.front() == '+')
        text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parseDouble(std::string_view text, double &value)
{
    if (text.empty())
        return false;
    if (text.front() == '+')
        text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

qint64 roundToInt64(double d)
{
    if (!std::isfinite(d))
        return 0;
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return std::llrint(d); // half to even, as the original run-time library rounds
}

QString doubleText(double d)
{
    // to_chars with no format yields the shortest text that reads back as the same double; the
    // result is empty only if the conversion fails.
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return ec == std::errc() ? QString::fromLatin1(buf, end - buf) : QString();
}

// Masking applies only to the members of the object passed in. Nested calls get no keys, so
// members with the same names deeper down are written in full.
void writeJson(QString &out, const dom::element &e,
               std::initializer_list<std::string_view> masked = {})
{
    switch (e.type()) {
    case dom::element_type::OBJECT: {
        out += QLatin1Char('{');
        bool first = true;
        for (const dom::key_value_pair field : dom::object(e)) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            out += QLatin1Char('"');
            JsonWriter::appendEscaped(
                out, QString::fromUtf8(field.key.data(), qsizetype(field.key.size())));
            out += QLatin1String("\":");
            // A masked member keeps its key, but its value becomes a string of six asterisks,
            // whatever its type.
            if (std::find(masked.begin(), masked.end(), field.key) != masked.end())
                out += QLatin1String("\"******\"");
            else
                writeJson(out, field.value);
        }
        out += QLatin1Char('}');
        break;
    }
    case dom::element_type::ARRAY: {
        out += QLatin1Char('[');
        bool first = true;
        for (const dom::element item : dom::array(e)) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            writeJson(out, item);
        }
        out += QLatin1Char(']');
        break;
    }
    case dom::element_type::STRING: {
        const std::string_view s(e);
        out += QLatin1Char('"');
        JsonWriter::appendEscaped(out, QString::fromUtf8(s.data(), qsizetype(s.size())));
        out += QLatin1Char('"');
        break;
    }
    // simdjson uses UINT64 only for integers above the signed range, so both integer kinds are
    // printed exactly.
    case dom::element_type::INT64:
        out += QString::number(int64_t(e));
        break;
    case dom::element_type::UINT64:
        out += QString::number(uint64_t(e));
        break;
    case dom::element_type::DOUBLE:
        out += doubleText(double(e));
        break;
    case dom::element_type::BOOL:
        out += bool(e) ? QLatin1String("true") : QLatin1String("false");
        break;
    case dom::element_type::NULL_VALUE:
        out += QLatin1String("null");
        break;
    }
}

} // namespace

// Type tests answer false for a missing value rather than reporting it as null.
bool JsonValue::isNull() const
{
    return m_valid && elementOf(m_handle).is_null();
}

bool JsonValue::isObject() const
{
    return m_valid && elementOf(m_handle).is_object();
}

bool JsonValue::isArray() const
{
    return m_valid && elementOf(m_handle).is_array();
}

bool JsonValue::isString() const
{
    return m_valid && elementOf(m_handle).is_string();
}

JsonValue JsonValue::operator[](std::string_view key) const
{
    JsonValue member;
    if (!m_valid)
        return member;
    const dom::element e = elementOf(m_handle);
    if (!e.is_object())
        return member;
    dom::element found;
    // A key that is absent leaves the result invalid, so later reads of it give 0, false or empty.
    if (dom::object(e).at_key(key).get(found) == simdjson::SUCCESS) {
        storeElement(member.m_handle, found);
        member.m_valid = true;
    }
    return member;
}

qint64 JsonValue::toInt64() const
{
    if (!m_valid)
        return 0;
    const dom::element e = elementOf(m_handle);
    switch (e.type()) {
    case dom::element_type::INT64:
        return int64_t(e);
    case dom::element_type::UINT64:
        return static_cast<qint64>(uint64_t(e));
    // Doubles round half to even, so 2.5 reads as 2. A string must be an exact integer, so "1.5"
    // reads as 0.
    case dom::element_type::DOUBLE:
        return roundToInt64(double(e));
    case dom::element_type::BOOL:
        return bool(e) ? 1 : 0;
    case dom::element_type::STRING: {
        qint64 value = 0;
        return parseInteger(std::string_view(e), value) ? value : 0;
    }
    case dom::element_type::OBJECT:
    case dom::element_type::ARRAY:
    case dom::element_type::NULL_VALUE:
        break;
    }
    return 0;
}

bool JsonValue::toBool() const
{
    if (!m_valid)
        return false;
    const dom::element e = elementOf(m_handle);
    switch (e.type()) {
    case dom::element_type::INT64:
        return int64_t(e) != 0;
    case dom::element_type::UINT64:
        return uint64_t(e) != 0;
    case dom::element_type::DOUBLE:
        return double(e) != 0.0;
    case dom::element_type::BOOL:
        return bool(e);
    // Any non-empty string is true, so "0" and "false" both read as true.
    case dom::element_type::STRING:
        return !std::string_view(e).empty();
    // Objects and arrays are true even when they are empty.
    case dom::element_type::OBJECT:
    case dom::element_type::ARRAY:
        return true;
    case dom::element_type::NULL_VALUE:
        break;
    }
    return false;
}

QString JsonValue::toString() const
{
    if (!m_valid)
        return {};
    const dom::element e = elementOf(m_handle);
    switch (e.type()) {
    case dom::element_type::STRING: {
        const std::string_view s(e);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case dom::element_type::NULL_VALUE:
        return {};
    // Numbers, booleans, objects and arrays come back as their compact JSON text: 12 gives "12"
    // and true gives "true".
    default: {
        QString out;
        writeJson(out, e);
        return out;
    }
    }
}

double JsonValue::toDouble() const
{
    if (!m_valid)
        return 0;
    const dom::element e = elementOf(m_handle);
    switch (e.type()) {
    case dom::element_type::INT64:
        return double(int64_t(e));
    case dom::element_type::UINT64:
        return double(uint64_t(e));
    case dom::element_type::DOUBLE:
        return double(e);
    case dom::element_type::BOOL:
        return bool(e) ? 1 : 0;
    case dom::element_type::STRING: {
        double value = 0;
        return parseDouble(std::string_view(e), value) ? value : 0;
    }
    case dom::element_type::OBJECT:
    case dom::element_type::ARRAY:
    case dom::element_type::NULL_VALUE:
        break;
    }
    return 0;
}

JsonArray JsonValue::toArray() const
{
    JsonArray items;
    if (!m_valid)
        return items;
    const dom::element e = elementOf(m_handle);
    if (!e.is_array())
        return items;
    // Each element gets its own handle into the same document, so the list is valid only as long
    // as that document.
    const dom::array array(e);
    items.reserve(qsizetype(array.size()));
    for (const dom::element item : array) {
        JsonValue v;
        storeElement(v.m_handle, item);
        v.m_valid = true;
        items.append(v);
    }
    return items;
}

JsonArray JsonValue::arrayOf(std::string_view key) const
{
    return (*this)[key].toArray();
}

QString JsonValue::toJson() const
{
    QString out;
    if (m_valid)
        writeJson(out, elementOf(m_handle));
    return out;
}

QString JsonValue::toJsonMasking(std::initializer_list<std::string_view> keys) const
{
    QString out;
    if (m_valid)
        writeJson(out, elementOf(m_handle), keys);
    return out;
}

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument &&) noexcept = default;
JsonDocument &JsonDocument::operator=(JsonDocument &&) noexcept = default;

bool JsonDocument::escapeRawControls(std::string_view utf8, std::string &out)
{
    // Fast path: most texts hold no control character at all.
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20; };
    // Only bytes below 0x20 count; UTF-8 multi-byte sequences use bytes of 0x80 and above, so they
    // never match.
    if (std::none_of(utf8.begin(), utf8.end(), isControl))
        return false;

    static constexpr char hex[] = "0123456789abcdef";
    out.clear();
    out.reserve(utf8.size() + 16);
    // The scan tracks whether it is inside a string literal and whether the previous byte was a
    // backslash, so an escaped quote does not end the string.
    bool inString = false;
    bool escaped = false;
    for (const char c : utf8) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            } else if (isControl(c)) {
                const auto u = static_cast<unsigned char>(c);
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xF];
                continue;
            }
        } else if (c == '"') {
            inString = true;
        }
        out += c;
    }
    return true;
}

bool JsonDocument::parseUtf8(std::string_view utf8)
{
    // The root is reset first, so after any failure isValid() reports false instead of showing the
    // previous text.
    m_root = JsonValue();
    std::string escaped;
    // When escaping happened, the view is pointed at the rewritten copy, which lives until the end
    // of this call.
    if (escapeRawControls(utf8, escaped))
        utf8 = escaped;
    if (utf8.empty())
        return false;

    // One parser per thread is reused. The document is kept and overwritten by each parse, so
    // values taken from an earlier parse of this document must not be read after reparsing.
    thread_local dom::parser parser;
    if (!m_doc)
        m_doc = std::make_unique<dom::document>();
    dom::element root;
    if (parser.parse_into_document(*m_doc, utf8.data(), utf8.size()).get(root) != simdjson::SUCCESS)
        return false;
    storeElement(m_root.m_handle, root);
    m_root.m_valid = true;
    return true;
}

bool JsonDocument::parse(QStringView text)
{
    // Converts the UTF-16 text to UTF-8 before parsing.
    const QByteArray utf8 = text.toUtf8();
    return parseUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
}
