/*
 * Builds every file and folder path of the program from one root folder, which is kept absolute
 * and with a trailing slash. The static chooseRoot and seedRoot run before any TPathInfo exists.
 * chooseRoot decides where the root is, and seedRoot copies into a root the files it lacks from a
 * source folder. Each folder accessor goes through folder(), which creates the folder on every
 * call. Paths built on other accessors, such as FacePath on ImagesPath, therefore create each
 * level in turn. Per-account paths pass the account name through userFolderName, so each account
 * gets one escaped folder under Users/.
 */
#include "uPathInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

TPathInfo::TPathInfo(const QString &rootFolder)
{
    // cleanPath removes "." and ".." segments and doubled slashes, and absolutePath resolves a
    // relative root against the current directory, so the accessors only ever append relative
    // names.
    m_bin = QDir::cleanPath(QDir(rootFolder).absolutePath());
    // cleanPath leaves a trailing slash only on a filesystem root such as "/", so the slash is
    // added only when it is missing: "/opt/app/" becomes "/opt/app" and then "/opt/app/" again.
    if (!m_bin.endsWith(u'/'))
        m_bin += u'/';
}

TPathInfo::RootChoice TPathInfo::chooseRoot(const QStringList &arguments,
                                            const QString &environmentRoot,
                                            const QString &executableFolder,
                                            const QString &userDataFolder)
{
    // The command line comes before everything else, and the first root option found wins. A bare
    // --root given as the last argument has no folder after it and is skipped.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == u"--root" && i + 1 < arguments.size())
            return {arguments.at(i + 1), false};
        // mid(7) drops the seven characters of "--root=", so "--root=/data" yields "/data". A bare
        // "--root=" yields an empty path, which is returned as it stands.
        if (arg.startsWith(u"--root="))
            return {arg.mid(7), false};
    }
    if (!environmentRoot.isEmpty())
        return {environmentRoot, false};
    // A portable install is recognised only by the settings file lying beside the executable.
    if (!executableFolder.isEmpty() &&
        QFileInfo::exists(QDir(executableFolder).filePath(QStringLiteral("BWOption.ini"))))
        return {executableFolder, false};
    // Only this fallback marks the root for seeding.
    return {userDataFolder, true};
}

bool TPathInfo::seedRoot(const QString &root, const QString &sourceFolder)
{
    const QDir source(sourceFolder);
    // With no source to copy from, it reports failure and does not create the root.
    if (sourceFolder.isEmpty() || !source.exists())
        return false;
    bool ok = QDir().mkpath(root);
    // Walks regular and hidden files in all subfolders. Folders are made only as parents of copied
    // files, so an empty source subfolder is not reproduced.
    QDirIterator it(sourceFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = QDir(root).filePath(source.relativeFilePath(from));
        // A file already in the root is never overwritten, so changes the user made survive every
        // later seeding.
        if (QFileInfo::exists(to))
            continue;
        // Each call sits before "&& ok", so it still runs after an earlier failure. One failed
        // copy marks the result false without stopping the rest.
        ok = QDir().mkpath(QFileInfo(to).absolutePath()) && ok;
        ok = QFile::copy(from, to) && ok;
        // Installed files are read-only; the copies are the user's to change.
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner);
    }
    return ok;
}

QString TPathInfo::folder(const QString &path) const
{
    // A folder that cannot be made is not reported: the later file operation fails instead.
    QDir().mkpath(path);
    return path;
}

QString TPathInfo::ImagesPath() const
{
    return folder(m_bin + QStringLiteral("images/"));
}

QString TPathInfo::FacePath() const
{
    return folder(ImagesPath() + QStringLiteral("face/"));
}

QString TPathInfo::FaceHtmlFile() const
{
    return FacePath() + QStringLiteral("Face.html");
}

QString TPathInfo::CutScreenPath() const
{
    return folder(ImagesPath() + QStringLiteral("CutScreen/"));
}

QString TPathInfo::WaitImgFile() const
{
    return ImagesPath() + QStringLiteral("WaitImg.gif");
}

QString TPathInfo::CollapseFile() const
{
    return ImagesPath() + QStringLiteral("Collapse.bmp");
}

QString TPathInfo::ExpandFile() const
{
    return ImagesPath() + QStringLiteral("Expand.bmp");
}

QString TPathInfo::GetWomanHeadFile(bool online) const
{
    return ImagesPath() + (online ? QStringLiteral("WoMan.Png") : QStringLiteral("WoMan_.Png"));
}

QString TPathInfo::GetManHeadFile(bool online) const
{
    return ImagesPath() + (online ? QStringLiteral("Man.Png") : QStringLiteral("Man_.Png"));
}

QString TPathInfo::SoundPath() const
{
    return folder(m_bin + QStringLiteral("Sound/"));
}

QString TPathInfo::NoticeSoundFile() const
{
    return SoundPath() + QStringLiteral("Notice.wav");
}

QString TPathInfo::MessageSoundFile() const
{
    return SoundPath() + QStringLiteral("RoomMes.wav");
}

QString TPathInfo::PubMessageSoundFile() const
{
    return SoundPath() + QStringLiteral("PubMes.wav");
}

QString TPathInfo::CmdSoundFile() const
{
    return SoundPath() + QStringLiteral("CmdMes.wav");
}

QString TPathInfo::IMMessageSoundFile() const
{
    return SoundPath() + QStringLiteral("IMMes.wav");
}

QString TPathInfo::MusicPath() const
{
    return folder(m_bin + QStringLiteral("Musics/"));
}

QString TPathInfo::DataPath() const
{
    return folder(m_bin + QStringLiteral("Data/"));
}

QString TPathInfo::RecordDataFile() const
{
    return DataPath() + QStringLiteral("Data.sqlite");
}

QString TPathInfo::DictFile() const
{
    return DataPath() + QStringLiteral("Dict.sqlite");
}

QString TPathInfo::ConfigFile() const
{
    return m_bin + QStringLiteral("BWOption.ini");
}

QString TPathInfo::LocalConfigFile() const
{
    return m_bin + QStringLiteral("Local.ini");
}

// Maps an account name to a single folder name by escaping. Control characters, DEL, both slashes
// and the escape character itself become %XX in upper-case hex. For example "a/b" becomes "a%2Fb"
// and "50%" becomes "50%25". Escaping % keeps the mapping reversible.
QString TPathInfo::userFolderName(const QString &userId)
{
    QString name;
    name.reserve(userId.size());
    for (const QChar c : userId) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u'%') {
            name += u'%' + QStringLiteral("%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            name += c;
        }
    }
    // An empty name, ".", or ".." would not be a folder of its own. Here each dot becomes %2E and
    // "%-" is prefixed, giving "%-", "%-%2E" and "%-%2E%2E". The loop cannot produce this prefix,
    // because it always follows % with two hex digits.
    if (name.isEmpty() || name == u"." || name == u"..")
        name.replace(u'.', QStringLiteral("%2E")).prepend(QStringLiteral("%-"));
    return name;
}

QString TPathInfo::GetUserPath(const QString &userId) const
{
    // Both Users/ and the account's folder are created on every call, so every per-account file
    // accessor leaves its folder in place.
    const QString users = folder(m_bin + QStringLiteral("Users/"));
    return folder(users + userFolderName(userId) + u'/');
}

QString TPathInfo::GetUserDataFile(const QString &userId) const
{
    return GetUserPath(userId) + QStringLiteral("Data.sqlite");
}

QString TPathInfo::GetUserConfigFile(const QString &userId) const
{
    return GetUserPath(userId) + QStringLiteral("user.db");
}

QString TPathInfo::GetSysNoticeFile(const QString &userId) const
{
    return GetUserPath(userId) + QStringLiteral("SysNotice.html");
}

QString TPathInfo::GetDeptNoticeFile(const QString &userId) const
{
    return GetUserPath(userId) + QStringLiteral("DeptNotice.html");
}

QString TPathInfo::GetRoomNoticeFile(const QString &userId) const
{
    return GetUserPath(userId) + QStringLiteral("RoomNotice.html");
}
