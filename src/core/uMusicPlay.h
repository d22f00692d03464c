#pragma once

#include "DataUnit.h"

#include <QString>

// The room music player as the application client sees it: what is playing, how, and where.
// This base keeps the state only; a player that makes sound derives from it (it needs a
// multimedia library, which the protocol core does not link).
class TMusicPlay
{
public:
    virtual ~TMusicPlay() = default;

    virtual void PlayMusic(const QString &fileName)
    {
        FileName = fileName;
        PlayType = PT_Play;
    }
    virtual void PauseMusic() { PlayType = PT_Pause; }
    virtual void ResumeMusic() { PlayType = PT_Resume; }
    virtual void StopMusic() { PlayType = PT_Stop; }
    // The current position; a real player asks its engine.
    virtual int position() const { return Postion; }
    virtual int length() const { return 0; }

    TPlayType PlayType = PT_Stop;
    QString FileName; // the file last started
    bool IsLoop = false;
    int Postion = 0; // start position of the next play
};
