/*
 * Builds the HTML fragments that chat panes show: messages, history entries, system lines, hints
 * and notices. Fonts travel as JSON text and become inline CSS, face and picture tokens become img
 * tags, and user text is escaped. Alongside these are helpers for separator-delimited id lists,
 * yes/no and weekday text, recursive listing and emptying of folders, GUIDs, file sizes and
 * seeding rand.
 */
#include "ChatRender.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <cstdlib>

namespace {

const QString Nbsp = QStringLiteral("&nbsp;");

bool isHexDigest(QStringView text)
{
    // True only for exactly 32 hexadecimal digits, in either case.
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// The face name lands inside a double-quoted style attribute: nothing in it may end the
// attribute, the declaration or the tag.
QString cssFontName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // Control characters and quote, angle-bracket, semicolon, brace and backslash characters
        // are dropped: Arial;x becomes Arialx.
        if (c.unicode() < 0x20 || QStringView(u"\"'<>;{}\\").contains(c))
            continue;
        out += c;
    }
    return out;
}

QString fontStyle(const FontSetting &font)
{
    // Every declaration starts with a semicolon, so the result can follow declarations already in
    // a style attribute. Size is in points.
    QString s = QStringLiteral(";font-family:") + cssFontName(font.name) +
                QStringLiteral(";color:") + ColorToHtml(font.color) +
                QStringLiteral(";font-size:") + QString::number(font.size) + QStringLiteral("pt");
    if (font.bold)
        s += QStringLiteral(";font-weight:bold");
    if (font.italic)
        s += QStringLiteral(";font-style:italic");
    s += QStringLiteral(";text-decoration:");
    if (font.underline)
        s += QStringLiteral(" underline ");
    return s;
}

QString messageBody(const QString &content, const FontSetting &font)
{
    return QStringLiteral("<DIV style=\"line-height:100%;padding-left:10px; "
                          "padding-bottom:0px;padding-top:2px;") +
           fontStyle(font) + QStringLiteral("\">") +
           QStringLiteral("<span style=\"line-height:130%;\">") + content +
           QStringLiteral("</span></DIV>");
}

// Delimited-text splitting: "|" separates, and so do blanks and control characters.
QStringList splitIdList(const QString &list)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : list) {
        // Empty pieces are kept: a||b gives a, an empty piece and b, and a leading | gives a
        // leading empty piece.
        if (c == u'|' || c.unicode() <= 0x20) {
            pieces += piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces += piece;
    return pieces;
}

QString dirFiles(const QString &folder, const QString &ext, int &visited)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    QStringList lines;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // The visited count is shared through the recursion, so events are processed every 64 entries
    // of the whole tree, and only on the GUI thread.
    const bool onGuiThread = QCoreApplication::instance() &&
                             QThread::currentThread() == QCoreApplication::instance()->thread();
    for (const QFileInfo &entry : entries) {
        // Big trees must not freeze the window.
        if (onGuiThread && ++visited % 64 == 0)
            QCoreApplication::processEvents();
        // Links to folders are neither followed nor listed, so a link loop cannot recurse.
        if (entry.isDir() && !entry.isSymLink()) {
            lines += dirFiles(base + entry.fileName(), ext, visited);
        } else if (entry.isFile()) {
            const QString name = entry.fileName();
            const qsizetype dot = name.lastIndexOf(u'.');
            // ".*" takes every file, even one without a dot. Otherwise the text from the last dot
            // must equal ext, ignoring case, so .txt matches a.TXT but not a.txt.bak.
            if (ext == QLatin1String(".*") ||
                (dot >= 0 && QStringView(name).mid(dot).compare(ext, Qt::CaseInsensitive) == 0))
                lines += base + name;
        }
    }
    // Paths are joined by CRLF, and a subfolder's result is added as one already joined entry.
    return lines.join(QStringLiteral("\r\n"));
}

bool emptyFolder(const QString &folder)
{
    // Failures are recorded in ok but do not stop the rest. The folder passed in is emptied, not
    // removed.
    bool ok = true;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        // A link is removed itself, never what it points to.
        if (entry.isSymLink()) {
            ok &= QFile::remove(path);
        } else if (entry.isDir()) {
            // The owner gets read, write and execute on the folder so it can be listed and emptied
            // before rmdir.
            QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner |
                                            QFile::ExeOwner | QFile::ReadOwner);
            ok &= emptyFolder(path);
            ok &= dir.rmdir(entry.fileName());
        } else {
            QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
            ok &= QFile::remove(path);
        }
    }
    return ok;
}

} // namespace

QString TextToHtml(const QString &text, bool detectLinks)
{
    QString html = text;
    // Ampersands go first so the entities added after them are not escaped again. A CR becomes a
    // non-breaking space plus a line break, and each space becomes a non-breaking space.
    html.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'\r', QStringLiteral("&nbsp;<br>"))
        .replace(u' ', Nbsp);
    if (!detectLinks)
        return html;

    QString out;
    out.reserve(html.size() + 64);
    qsizetype pos = 0;
    for (;;) {
        const qsizetype hit = html.indexOf(QLatin1String("http://"), pos, Qt::CaseInsensitive);
        if (hit < 0)
            break;
        out += QStringView(html).mid(pos, hit - pos);
        qsizetype end = html.indexOf(Nbsp, hit);
        if (end < 0)
            end = html.size();
        const QString link = html.mid(hit, end - hit);
        // A typed double quote would end the attribute early.
        QString href = link;
        // Only the href is encoded; the visible text keeps the quote.
        href.replace(u'"', QStringLiteral("%22"));
        out += QStringLiteral("<a href=\"") + href +
               QStringLiteral("\" target=\"_blank\"><font color=\"#0000ff\">") + link +
               QStringLiteral("</font></a>");
        pos = end;
    }
    out += QStringView(html).mid(pos);
    return out;
}

QString FontToString(const FontSetting &font)
{
    // StringToFont reads this shape back.
    QJsonObject o;
    o.insert(QStringLiteral("name"), font.name);
    o.insert(QStringLiteral("size"), font.size);
    o.insert(QStringLiteral("color"), font.color);
    o.insert(QStringLiteral("bold"), font.bold);
    o.insert(QStringLiteral("italic"), font.italic);
    o.insert(QStringLiteral("underline"), font.underline);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

FontSetting StringToFont(const QString &fontString, const FontSetting &defaultFont)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(fontString.toUtf8(), &error);
    // Text that is not a JSON object gives back the default font unchanged.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return defaultFont;
    const QJsonObject o = doc.object();
    // A number may come as a JSON number or as a numeric string. A missing key reads as 0, and a
    // missing name or flag as empty or false.
    const auto number = [&o](const char *key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isString())
            return v.toString().toLongLong();
        return qint64(v.toDouble());
    };
    FontSetting font;
    font.name = o.value(QLatin1String("name")).toString();
    font.size = int(number("size"));
    font.color = int(number("color"));
    font.bold = o.value(QLatin1String("bold")).toBool();
    font.italic = o.value(QLatin1String("italic")).toBool();
    font.underline = o.value(QLatin1String("underline")).toBool();
    return font;
}

QString ColorToHtml(qint64 color)
{
    // The low byte becomes the first pair: 0x0000FF gives #FF0000 and 0xFF0000 gives #0000FF. Bits
    // above 24 are ignored.
    const auto v = quint32(color);
    return QStringLiteral("#%1%2%3")
        .arg(v & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((v >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((v >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString MakeFaceToken(const QString &faceFileName)
{
    // Tokens are lowercase throughout: [Face:07.Gif] becomes [face:07.gif].
    return (QStringLiteral("[Face:") + faceFileName + u']').toLower();
}

QString MakeImgToken(const QString &md5)
{
    return (QStringLiteral("[Img:") + md5 + u']').toLower();
}

QString FaceFileName(int n)
{
    // At least two digits: 7 gives 07.Gif, and 120 gives 120.Gif.
    return QStringLiteral("%1.Gif").arg(n, 2, 10, QLatin1Char('0'));
}

QString ReplaceFaceTokens(const QString &content, const QString &facePath)
{
    // Cheap exit for the common message without faces.
    if (!content.contains(QLatin1String("[face:"), Qt::CaseInsensitive))
        return content;
    QString out = content;
    const QString folder = facePath.endsWith(u'/') ? facePath : facePath + u'/';
    // Faces 1 to 120 are tried. Each token found, in any case, becomes a 24 by 24 picture of the
    // local file.
    for (int n = 1; n <= 120; ++n) {
        const QString name = FaceFileName(n);
        const QString token = MakeFaceToken(name);
        if (!out.contains(token, Qt::CaseInsensitive))
            continue;
        const QString picture = QUrl::fromLocalFile(folder + name).toString();
        out.replace(token,
                    QStringLiteral("<img border=\"0\" src=\"") + picture +
                        QStringLiteral("\" width=\"24\" height=\"24\">"),
                    Qt::CaseInsensitive);
    }
    return out;
}

QString ChatImageUrlPrefix(const QString &contentWebHost)
{
    return QStringLiteral("http://") + contentWebHost + QStringLiteral("/chat/images/");
}

QString MakeImageHtml(const QString &md5, const QString &source, const QString &chatImagePrefix)
{
    // The picture's id is its digest, which setElementSrc uses to swap in the picture later. The
    // link points at the full image under the prefix, and a picture that fails to load shows
    // errorimg.gif.
    return QStringLiteral("<a href=\"") + chatImagePrefix + md5 +
           QStringLiteral(".jpg\" target=_blank>") + QStringLiteral("<img id=\"") + md5 +
           QStringLiteral("\" border=\"0\" src=\"") + source +
           QStringLiteral("\" onerror=\"this.src='errorimg.gif'\"></a>");
}

QString MakeMessageHtml(int userType, bool isTeacher, const QString &name, const QString &date,
                        const QString &content, const QString &fontString,
                        const QString &chatImagePrefix)
{
    Q_UNUSED(isTeacher)
    const FontSetting font = StringToFont(fontString);

    QString body = content;
    // Only the first lowercase [img: token is considered. It must span 38 characters: 5 for [img:,
    // 32 for the digest and 1 for the closing bracket.
    const qsizetype token = body.indexOf(QLatin1String("[img:"));
    // Only a real digest is linked: these attributes are unquoted, so anything else could
    // add attributes of its own.
    if (token >= 0 && token + 38 <= body.size() &&
        isHexDigest(QStringView(body).mid(token + 5, 32)) && body.at(token + 37) == u']') {
        const QString md5 = body.mid(token + 5, 32);
        body.replace(token, 38,
                     QStringLiteral("<a href=") + chatImagePrefix + md5 +
                         QStringLiteral(".jpg target=_blank><img border=0 src=") + chatImagePrefix +
                         md5 + QStringLiteral(".jpg></img></a>"));
    }

    const QString opening =
        QStringLiteral("<DIV style=\"padding-bottom:0px; padding-left:5px; "
                       "padding-top:6px;font-size:10pt;font-weight:bold;color:");
    QString header;
    const QString shownName = name.toHtmlEscaped();
    // User types 1, 2 and 4 get their own colours, and type 2 also gets a label after the name.
    // Types 3 and 99 are black. Any other type gets a plain, unbolded line with a wider indent.
    switch (userType) {
    case 1:
        header =
            opening + QStringLiteral("#B06704\">【") + shownName + QStringLiteral("】&nbsp;&nbsp;");
        break;
    case 2:
        header = opening + QStringLiteral("#0000ff\">【") + shownName +
                 QStringLiteral("】专家&nbsp;&nbsp;");
        break;
    case 4:
        header =
            opening + QStringLiteral("#ff0000\">【") + shownName + QStringLiteral("】&nbsp;&nbsp;");
        break;
    case 3:
    case 99:
        header =
            opening + QStringLiteral("black\">【") + shownName + QStringLiteral("】&nbsp;&nbsp;");
        break;
    default:
        header = QStringLiteral("<DIV style=\"padding-bottom:0px; padding-left:10px; "
                                "padding-top:6px;font-size:10pt;color:#000000\">") +
                 shownName + Nbsp + Nbsp;
        break;
    }
    // Name and date are escaped, and the date closes the header line.
    header += date.toHtmlEscaped() + QStringLiteral("</DIV>");
    return header + messageBody(body, font);
}

QString MakeHistoryHtml(const QString &name, const QString &content, const QString &fontString,
                        const QString &date)
{
    return QStringLiteral("<DIV style=\"padding-bottom:0px; padding-left:5px; "
                          "padding-top:6px;font-size:10pt;color:#000000\">") +
           name.toHtmlEscaped() + Nbsp + Nbsp + date.toHtmlEscaped() + QStringLiteral("</DIV>") +
           messageBody(content, StringToFont(fontString));
}

QString MakeSystemHtml(const QString &label, const QString &text)
{
    QString html = QStringLiteral("<DIV style=\"padding:10px;font-size:14px;color:#ff0000\">(*#?$*)"
                                  "&nbsp;&nbsp;") +
                   text + QStringLiteral("</DIV>");
    // The label goes where the placeholder sits, after the HTML is built.
    html.replace(QLatin1String("(*#?$*)"), label, Qt::CaseInsensitive);
    return html;
}

QString MakeHintHtml(const QString &text)
{
    return QStringLiteral("<DIV style=\"padding-bottom:2px; "
                          "padding-top:2px;font-size:11pt;color:#ff0000\">") +
           text + QStringLiteral("</DIV>");
}

QString MakeRoomNoticeHtml(const QString &text, const FontSetting &font)
{
    // Room notices use a fixed 20px line height and even padding, while MakeNoticeHtml uses 150%
    // and no right padding. Both escape the text and link its addresses.
    return QStringLiteral("<DIV style=\"line-height:20px;padding:5px 5px 5px 5px;") +
           fontStyle(font) + QStringLiteral("\">") + TextToHtml(text, true) +
           QStringLiteral(" </DIV>");
}

QString MakeNoticeHtml(const QString &text, const FontSetting &font)
{
    return QStringLiteral("<DIV style=\"line-height:150%;padding:5px 0px 5px 5px;") +
           fontStyle(font) + QStringLiteral("\">") + TextToHtml(text, true) +
           QStringLiteral(" </DIV>");
}

bool IsInList(const QString &list, const QString &item)
{
    // An empty item is never found. Otherwise the match ignores case, and the list splits on | and
    // blanks.
    if (item.isEmpty())
        return false;
    return splitIdList(list.toLower()).contains(item.toLower());
}

bool IsInIdList(const QString &item, const QString &list)
{
    if (item.isEmpty() || list.isEmpty())
        return false;
    // The list is expected to start with a separator, as in |a|b|, which becomes a|b; a trailing |
    // is dropped as well. Matching keeps case.
    const QString inner = list.endsWith(u'|') ? list.mid(1, list.size() - 2) : list.mid(1);
    return splitIdList(inner).contains(item);
}

QString BoolToYesNo(bool value)
{
    return value ? QStringLiteral("是") : QStringLiteral("否");
}

bool YesNoToBool(const QString &text)
{
    return text == QStringLiteral("是");
}

QString GetWeekName(int dayOffset, QDate today)
{
    static const char16_t *const names[] = {u"星期一", u"星期二", u"星期三", u"星期四",
                                            u"星期五", u"星期六", u"星期日"};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, which indexes names from 0. A dayOffset of
    // -1 names yesterday.
    return QString::fromUtf16(names[today.addDays(dayOffset).dayOfWeek() - 1]);
}

bool DeleteDirFiles(const QString &folder, const QString &rootFolder)
{
    // Canonical paths resolve links and ".." and come back empty when the folder does not exist,
    // which refuses the call.
    const QString target = QFileInfo(folder.trimmed()).canonicalFilePath();
    const QString root = QFileInfo(rootFolder).canonicalFilePath();
    if (target.isEmpty() || root.isEmpty() || !QFileInfo(target).isDir())
        return false;
    const QString rootWithSlash = root.endsWith(u'/') ? root : root + u'/';
    // Only folders strictly below the root pass: with root /r, /r/a passes, while /r itself fails
    // because it does not start with /r/.
    if (!target.startsWith(rootWithSlash))
        return false;
    return emptyFolder(target);
}

QString GetDirFiles(const QString &folder, const QString &ext)
{
    int visited = 0;
    return dirFiles(folder, ext, visited);
}

QString NewGuidStr()
{
    // Braced and uppercase, as in {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

qint64 FileSizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

void InitRandom()
{
    // Seeds the C library generator from the system random source.
    std::srand(QRandomGenerator::system()->generate());
}
