#pragma once

#include <QString>
#include <QStringList>

// Composes every local path of the program from its root folder (the "program folder":
// settings, pictures, sounds, shipped databases and the per-user folders). Folder accessors
// create their folder when it is missing. Paths use forward slashes; folders end with one.
class TPathInfo
{
public:
    explicit TPathInfo(const QString &rootFolder);

    // Where the root folder comes from, in order: `--root DIR` on the command line, the
    // BRIGHTWAY_ROOT variable, the executable's folder when it holds BWOption.ini (a portable
    // install), else the user's data folder.
    struct RootChoice
    {
        QString path;
        bool fromUserDataFolder = false; // to be seeded from the installed data on first run
    };
    static RootChoice chooseRoot(const QStringList &arguments, const QString &environmentRoot,
                                 const QString &executableFolder, const QString &userDataFolder);
    // Copies the files of `sourceFolder` that `root` lacks; existing files are left alone.
    static bool seedRoot(const QString &root, const QString &sourceFolder);

    QString BinPath() const { return m_bin; }
    QString ImagesPath() const;
    QString FacePath() const;
    QString FaceHtmlFile() const;
    QString CutScreenPath() const;
    QString WaitImgFile() const;
    QString CollapseFile() const;
    QString ExpandFile() const;
    QString GetWomanHeadFile(bool online) const;
    QString GetManHeadFile(bool online) const;
    QString SoundPath() const;
    QString NoticeSoundFile() const;
    QString MessageSoundFile() const;
    QString PubMessageSoundFile() const;
    QString CmdSoundFile() const;
    QString IMMessageSoundFile() const;
    QString MusicPath() const;
    QString DataPath() const;
    QString RecordDataFile() const; // the empty history database shipped as a template
    QString DictFile() const;       // goods dictionary and canned notices, read-only
    QString ConfigFile() const;
    QString BWOptionFile() const { return ConfigFile(); }
    QString LocalConfigFile() const;

    // The account's own folder under "Users/". An account name can never lead out of it:
    // separators, control characters and a name of dots are escaped.
    QString GetUserPath(const QString &userId) const;
    QString GetUserDataFile(const QString &userId) const;
    QString GetUserConfigFile(const QString &userId) const;
    QString GetSysNoticeFile(const QString &userId) const;
    QString GetDeptNoticeFile(const QString &userId) const;
    QString GetRoomNoticeFile(const QString &userId) const;

    // The folder-name form of an account (reversible, never "", "." or "..", no separators).
    static QString userFolderName(const QString &userId);

private:
    QString folder(const QString &path) const;

    QString m_bin;
};
