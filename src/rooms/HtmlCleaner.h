#pragma once

#include <QString>
#include <QStringView>

// Makes chat content written by another user's client safe to show: only the markup the
// rendering rules produce survives (div, span, a, img, font, br, p, b, i, u, strong, em with
// style, href, src, id, border, width, height, color, target). Scripts, styles, frames,
// objects and forms go with their content; event attributes, javascript: and every address
// but http(s) (and, for pictures, files of our face folder) are dropped; text is escaped.
class HtmlCleaner
{
public:
    explicit HtmlCleaner(QString facesFolder = {});

    QString clean(QStringView html) const;

    // Whether an address may stay in href (links) or src (pictures).
    bool allowedLink(QStringView url) const;
    bool allowedPicture(QStringView url) const;

private:
    QString m_faces; // canonical folder, with a trailing slash; empty: no local pictures
};
