#pragma once

#include <QString>

class BrowserPane;
class TPathInfo;

// Appends a fragment to a pane (blank fragments are not written), then styles its body:
// scroll bars hidden unless keepScrollBar, no border, no margin, and for the instruction
// pane ("webzhilin") a white background with room below the last entry.
void WriteHtmlToWeb(BrowserPane *pane, const QString &fragment, bool scrollToEnd,
                    bool keepScrollBar);

// The three notice files of a user.
enum class NoticeKind { System = 0, Department = 1, Room = 2 };
// Writes the fragment as the user's notice file of that kind (each notice replaces the last
// one) and shows the file in the pane. False when the file cannot be written.
bool ShowHtmlFile(BrowserPane *pane, NoticeKind kind, const QString &fragment,
                  const QString &userId, const TPathInfo &paths);

// Starts playing a sound file and returns at once; a missing file or a sound system error is
// ignored (false when nothing was started).
bool PlaySoundFile(const QString &path);
