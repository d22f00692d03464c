// Any received content through the HTML cleaner. What comes out, parsed again, may hold only
// the chat markup: allowed tags and attributes, no event handlers, only allowed addresses.
#include "HtmlCleaner.h"

#include <QString>

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A single cleaner serves every input. The same object also judges href and src values during the
// check.
const HtmlCleaner cleaner(QStringLiteral("/opt/bw/images/face"));

// Walks elements recursively and skips text and other node kinds. Only the root element is exempt
// from the tag list.
void check(const GumboNode &node, bool root)
{
    if (node.type != GUMBO_NODE_ELEMENT)
        return;
    const GumboElement &e = node.v.element;
    static const GumboTag tags[] = {GUMBO_TAG_DIV,  GUMBO_TAG_SPAN, GUMBO_TAG_A,      GUMBO_TAG_IMG,
                                    GUMBO_TAG_FONT, GUMBO_TAG_BR,   GUMBO_TAG_P,      GUMBO_TAG_B,
                                    GUMBO_TAG_I,    GUMBO_TAG_U,    GUMBO_TAG_STRONG, GUMBO_TAG_EM};
    bool allowed = root;
    for (const GumboTag t : tags)
        allowed = allowed || e.tag == t;
    if (!allowed)
        std::abort();
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
        // Any attribute whose name starts with "on", such as onclick, counts as an event handler.
        if (std::strncmp(a->name, "on", 2) == 0)
            std::abort();
        const QString value = QString::fromUtf8(a->value);
        // href values go through allowedLink and src values through allowedPicture; other
        // attributes are checked only for the "on" prefix.
        if (std::strcmp(a->name, "href") == 0 && !cleaner.allowedLink(value))
            std::abort();
        if (std::strcmp(a->name, "src") == 0 && !cleaner.allowedPicture(value))
            std::abort();
    }
    for (unsigned i = 0; i < e.children.length; ++i)
        check(*static_cast<const GumboNode *>(e.children.data[i]), false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // QString::fromUtf8 replaces invalid byte sequences, so every input reaches the cleaner as
    // text.
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray cleaned = cleaner.clean(input).toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    // Parsed as a fragment inside a div, the way cleaned content is placed in a page.
    options.fragment_context = GUMBO_TAG_DIV;
    GumboOutput *output =
        gumbo_parse_with_options(&options, cleaned.constData(), size_t(cleaned.size()));
    // The output is freed with the same options it was parsed with.
    if (output) {
        check(*output->root, true);
        gumbo_destroy_output(&options, output);
    }
    return 0;
}
