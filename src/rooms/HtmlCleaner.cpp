/*
 * Rebuilds chat HTML from a gumbo parse tree, writing out only a fixed set of tags and attributes.
 * clean parses the text as a fragment inside a div, and Writer walks the tree depth first. Text is
 * escaped, dropped elements vanish with their content, unknown elements are replaced by their
 * children, and allowed ones are written again with their filtered attributes and a closing tag.
 * Addresses in href and src are checked by allowedLink and allowedPicture; allowedPicture also
 * accepts files inside the face folder given to the constructor. The output is built anew, so no
 * input markup is copied verbatim.
 */
#include "HtmlCleaner.h"

#include <QDir>
#include <QUrl>

#include <gumbo.h>

#include <cstring>

namespace {

// These are the tags written out again; any other tag that is not dropped loses its markup but
// keeps its text.
bool allowedTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_A:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_P:
    case GUMBO_TAG_B:
    case GUMBO_TAG_I:
    case GUMBO_TAG_U:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_EM:
        return true;
    default:
        return false;
    }
}

// Elements whose content is code or a control, never chat text: dropped whole.
bool droppedWithContent(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_HEAD:
        return true;
    default:
        return false;
    }
}

// br and img are the only tags written without children or a closing tag; other void elements are
// not in the allowed list.
bool voidTag(GumboTag tag)
{
    return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_IMG;
}

// Names must match exactly, so any attribute not listed, such as an onclick handler, is dropped.
bool allowedAttribute(const char *name)
{
    static const char *const names[] = {"style", "href",   "src",   "id",    "border",
                                        "width", "height", "color", "target"};
    for (const char *allowed : names) {
        if (std::strcmp(name, allowed) == 0)
            return true;
    }
    return false;
}

// Styles that could load or run something are dropped whole.
bool safeStyle(const QString &style)
{
    // Case, spaces and backslashes are removed before matching, so "URL ( x)" and "expr\ession"
    // are caught as well.
    const QString s = style.toLower().remove(u' ').remove(u'\\');
    return !s.contains(QStringLiteral("url(")) && !s.contains(QStringLiteral("expression")) &&
           !s.contains(QStringLiteral("javascript:")) && !s.contains(QStringLiteral("@import")) &&
           !s.contains(QStringLiteral("behavior"));
}

// Double quotes are escaped only inside attribute values, which the writer always wraps in double
// quotes; &, < and > are escaped everywhere.
void appendEscaped(QString &out, QStringView text, bool attribute)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += attribute ? QStringLiteral("&quot;") : QStringLiteral("\"");
            break;
        default:
            out += c;
        }
    }
}

class Writer
{
public:
    Writer(const HtmlCleaner &cleaner, QString &out)
        : m_cleaner(cleaner)
        , m_out(out)
    {}

    void children(const GumboVector &nodes, int depth)
    {
        for (unsigned i = 0; i < nodes.length; ++i)
            node(*static_cast<const GumboNode *>(nodes.data[i]), depth);
    }

private:
    void node(const GumboNode &n, int depth)
    {
        switch (n.type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            // Gumbo hands over text with entities already decoded, so it is escaped again here;
            // e.g. "&lt;b&gt;" in the input stays visible as "<b>".
            appendEscaped(m_out, QString::fromUtf8(n.v.text.text), false);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            element(n.v.element, depth);
            break;
        default:
            break; // comments and documents
        }
    }

    void element(const GumboElement &e, int depth)
    {
        // Anything nested deeper than 200 levels is cut off with its content, which bounds the
        // recursion; unknown wrappers count toward the depth too.
        if (droppedWithContent(e.tag) || depth > 200)
            return;
        if (!allowedTag(e.tag)) {
            children(e.children, depth + 1); // keep the text of unknown markup
            return;
        }
        const char *name = gumbo_normalized_tagname(e.tag);
        QString attributes;
        bool hasSource = false;
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
            if (!allowedAttribute(a->name))
                continue;
            // Values arrive decoded, so an entity-encoded scheme is seen in plain form by the
            // address and style checks.
            const QString value = QString::fromUtf8(a->value);
            const bool isHref = std::strcmp(a->name, "href") == 0;
            const bool isSrc = std::strcmp(a->name, "src") == 0;
            // href survives only on a, and src only on img; on any other tag they are dropped.
            if (isHref && (e.tag != GUMBO_TAG_A || !m_cleaner.allowedLink(value)))
                continue;
            if (isSrc && (e.tag != GUMBO_TAG_IMG || !m_cleaner.allowedPicture(value)))
                continue;
            if (std::strcmp(a->name, "style") == 0 && !safeStyle(value))
                continue;
            hasSource = hasSource || isSrc;
            attributes += u' ' + QString::fromLatin1(a->name) + QStringLiteral("=\"");
            appendEscaped(attributes, value, true);
            attributes += u'"';
        }
        // An img whose src was missing or refused is not written at all.
        if (e.tag == GUMBO_TAG_IMG && !hasSource)
            return; // a picture from nowhere we allow shows nothing
        m_out += u'<' + QString::fromLatin1(name) + attributes + u'>';
        if (voidTag(e.tag))
            return;
        children(e.children, depth + 1);
        m_out += QStringLiteral("</") + QString::fromLatin1(name) + u'>';
    }

    const HtmlCleaner &m_cleaner;
    QString &m_out;
};

} // namespace

// The folder is made absolute and cleaned, then given a trailing slash, so the prefix test in
// allowedPicture cannot match a sibling such as "/x/faces2" for "/x/faces".
HtmlCleaner::HtmlCleaner(QString facesFolder)
{
    if (!facesFolder.isEmpty()) {
        m_faces = QDir::cleanPath(QDir(facesFolder).absolutePath());
        if (!m_faces.endsWith(u'/'))
            m_faces += u'/';
    }
}

bool HtmlCleaner::allowedLink(QStringView url) const
{
    // StrictMode makes malformed addresses invalid; only http or https with a non-empty host
    // passes, so relative, javascript: and data: addresses fail.
    const QUrl u(url.trimmed().toString(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == u"http" || scheme == u"https") && !u.host().isEmpty();
}

bool HtmlCleaner::allowedPicture(QStringView url) const
{
    if (allowedLink(url))
        return true;
    if (m_faces.isEmpty())
        return false;
    // A face picture: a plain path or a file: address inside the face folder.
    QString path = url.trimmed().toString();
    // A file: address must be a valid local-file URL, and it is turned into a path before the
    // checks below.
    if (path.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QUrl u(path, QUrl::StrictMode);
        if (!u.isValid() || !u.isLocalFile())
            return false;
        path = u.toLocalFile();
    }
    // Backslashes and relative paths are refused before the prefix test.
    if (path.contains(u'\\') || !QDir::isAbsolutePath(path))
        return false;
    // The cleaned path must start with the face folder, and the raw path may not contain "/../";
    // e.g. "<faces>/../faces/01.gif" is refused even though cleaning would bring it back inside.
    return QDir::cleanPath(path).startsWith(m_faces) && !path.contains(QStringLiteral("/../"));
}

QString HtmlCleaner::clean(QStringView html) const
{
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    // A div context parses the input as body content, not as a whole document.
    options.fragment_context = GUMBO_TAG_DIV;
    options.max_errors = 0;
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    QString out;
    if (output) {
        Writer writer(*this, out);
        // A fragment parses into <html> with the fragment's nodes as its children.
        const GumboNode *root = output->root;
        if (root && root->type == GUMBO_NODE_ELEMENT)
            writer.children(root->v.element.children, 0);
        // The tree is freed only after the writer has copied everything into out.
        gumbo_destroy_output(&options, output);
    }
    return out;
}
