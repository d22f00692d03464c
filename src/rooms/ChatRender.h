#pragma once

#include "ConfigFiles.h"

#include <QDate>
#include <QString>

// Chat rendering: what a user typed becomes message HTML, tokens for faces and pictures,
// the font string that travels beside the content, and the fragment of every kind of entry.
// Stateless; the templates are the client's look and are kept character for character.

// Escapes typed text for HTML (CR becomes a line break, spaces non-breaking); with
// detectLinks, "http://" addresses up to the next space become links.
QString TextToHtml(const QString &text, bool detectLinks);

// The font string: compact JSON {"name","size","color","bold","italic","underline"}.
QString FontToString(const FontSetting &font);
// An empty or invalid font string (or one that is not an object) gives defaultFont;
// a missing key of a valid one gives the empty name, 0 or false.
FontSetting StringToFont(const QString &fontString, const FontSetting &defaultFont = {});

// "#RRGGBB" from a colour value 0x00BBGGRR; system colours keep only their low three bytes.
QString ColorToHtml(qint64 color);

QString MakeFaceToken(const QString &faceFileName);
QString MakeImgToken(const QString &md5);
// Face file name of face n: "01.Gif" ... "120.Gif".
QString FaceFileName(int n);
// Replaces the face tokens 01..120 (any case) by pictures of the face folder.
QString ReplaceFaceTokens(const QString &content, const QString &facePath);

// "http://" + host + "/chat/images/": where the content web server keeps chat pictures.
QString ChatImageUrlPrefix(const QString &contentWebHost);
// A picture that links to its full-size copy; the id lets the window swap its source later.
QString MakeImageHtml(const QString &md5, const QString &source, const QString &chatImagePrefix);

// Header by user type (1, 2, 3, 4, 99; anything else gets the plain header), then the
// content in the sender's font. The first "[img:" token with a digest becomes a link.
QString MakeMessageHtml(int userType, bool isTeacher, const QString &name, const QString &date,
                        const QString &content, const QString &fontString,
                        const QString &chatImagePrefix);
QString MakeHistoryHtml(const QString &name, const QString &content, const QString &fontString,
                        const QString &date);
QString MakeSystemHtml(const QString &label, const QString &text);
QString MakeHintHtml(const QString &text);
QString MakeRoomNoticeHtml(const QString &text, const FontSetting &font);
QString MakeNoticeHtml(const QString &text, const FontSetting &font);

// Membership in "|u1|u2|" lists: IsInList ignores case, IsInIdList does not.
bool IsInList(const QString &list, const QString &item);
bool IsInIdList(const QString &item, const QString &list);

QString BoolToYesNo(bool value);
bool YesNoToBool(const QString &text);
// Weekday name of today + offset days.
QString GetWeekName(int dayOffset, QDate today = QDate::currentDate());

// Empties a folder (it stays) but only strictly inside rootFolder; anything else, the root
// itself included, is refused and false returned. Symbolic links are removed, never followed.
bool DeleteDirFiles(const QString &folder, const QString &rootFolder);
// Full paths of the files under folder with the extension ext (".*" for all), CR LF
// separated, entries in name order; empty for a folder that does not exist.
QString GetDirFiles(const QString &folder, const QString &ext);

QString NewGuidStr();
qint64 FileSizeOf(const QString &path);
void InitRandom();
