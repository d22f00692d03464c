/*
 * Maps the client's profile files to setting structs. Each read function starts from a
 * default-constructed struct and uses its fields as the fallback for missing keys. Each write
 * function puts values back under the same sections and keys, creating a ProfileFile::Batch on the
 * profile first and holding it until it returns. readFont and writeFont store a font as six keys
 * sharing a prefix; the user settings and the per-room fonts both use them.
 */
#include "ConfigFiles.h"

namespace {

// Reads or writes one font stored under keys `prefix` + Name, Size, Color, Bold, Italic,
// Underline.
FontSetting readFont(const ProfileFile &file, QStringView section, QLatin1String prefix,
                     const FontSetting &def)
{
    // An empty prefix gives the bare key names, as the IM font section uses.
    const auto key = [&](const char *name) { return QString(prefix + QLatin1String(name)); };
    FontSetting font;
    font.name = file.readString(section, key("Name"), def.name);
    font.size = file.readInteger(section, key("Size"), def.size);
    font.color = file.readInteger(section, key("Color"), def.color);
    font.bold = file.readBool(section, key("Bold"), def.bold);
    font.italic = file.readBool(section, key("Italic"), def.italic);
    font.underline = file.readBool(section, key("Underline"), def.underline);
    return font;
}

void writeFont(ProfileFile &file, QStringView section, QLatin1String prefix,
               const FontSetting &font)
{
    const auto key = [&](const char *name) { return QString(prefix + QLatin1String(name)); };
    file.writeString(section, key("Name"), font.name);
    file.writeInteger(section, key("Size"), font.size);
    file.writeInteger(section, key("Color"), font.color);
    file.writeBool(section, key("Bold"), font.bold);
    file.writeBool(section, key("Italic"), font.italic);
    file.writeBool(section, key("Underline"), font.underline);
}

} // namespace

ServerSettings readServerSettings(const ProfileFile &bwOption)
{
    // def supplies every fallback, so a key missing from the file takes the struct's own initial
    // value.
    const ServerSettings def;
    ServerSettings s;
    s.host = bwOption.readString(u"Server", u"Host", def.host);
    s.port = bwOption.readInteger(u"Server", u"Port", def.port);
    s.transport.codepage = bwOption.readString(u"Server", u"Codepage", def.transport.codepage);
    s.transport.sendIntervalMs =
        bwOption.readInteger(u"Server", u"SendIntervalMs", def.transport.sendIntervalMs);
    // A missing, zero or negative MaxFrameBytes falls back to the default; e.g. -5 gives
    // def.transport.maxFrameBytes.
    const int maxFrame = bwOption.readInteger(u"Server", u"MaxFrameBytes", 0);
    s.transport.maxFrameBytes = maxFrame > 0 ? maxFrame : def.transport.maxFrameBytes;
    return s;
}

InstallationSettings readInstallationSettings(const ProfileFile &bwOption)
{
    const InstallationSettings def;
    InstallationSettings s;
    s.serverHost = bwOption.readString(u"Server", u"host", def.serverHost);
    s.contentWebHost = bwOption.readString(u"Web", u"ContentHost", def.contentWebHost);
    // A blank or whitespace-only content host falls back to the server host just read.
    if (s.contentWebHost.trimmed().isEmpty())
        s.contentWebHost = s.serverHost;
    s.serviceWebSite = bwOption.readString(u"Web", u"Site", def.serviceWebSite);
    s.updaterProgram = bwOption.readString(u"Update", u"Program", def.updaterProgram);
    s.pwdKey = bwOption.readString(u"Login", u"PwdKey", def.pwdKey);
    s.ftpUser = bwOption.readString(u"Ftp", u"User");
    s.ftpPwd = bwOption.readString(u"Ftp", u"Password");
    return s;
}

LoginSettings readLoginSettings(const ProfileFile &local)
{
    const LoginSettings def;
    LoginSettings s;
    s.user = local.readString(u"Login", u"User", def.user);
    s.pwd = local.readString(u"Login", u"Pwd", def.pwd);
    s.partner = local.readString(u"Login", u"Partner", def.partner);
    s.start = local.readInteger(u"Login", u"Start", def.start);
    s.times = local.readInteger(u"Login", u"times", def.times);
    return s;
}

void writeLoginSettings(ProfileFile &local, const LoginSettings &login)
{
    // The batch lives until the function returns, so every write below happens while it exists.
    ProfileFile::Batch batch(local);
    local.writeString(u"Login", u"User", login.user.trimmed());
    local.writeString(u"Login", u"Pwd", login.pwd);
    local.writeInteger(u"Login", u"times", login.times);
}

TradeParams readTradeParams(const ProfileFile &local)
{
    TradeParams p;
    // Each trade parameter is a plain string in section TradeParam, with no fallback given here.
    const auto read = [&](const char16_t *key) { return local.readString(u"TradeParam", key); };
    p.appName = read(u"AppName");
    p.appNo = read(u"AppNo");
    p.typeEN = read(u"TypeEN");
    p.type = read(u"Type");
    p.heyue = read(u"Heyue");
    p.unit = read(u"Unit");
    p.captial = read(u"Captial");
    p.scale = read(u"Scale");
    p.scale2 = read(u"Scale2");
    p.time = read(u"Time");
    p.tmpid = read(u"Tmpid");
    return p;
}

void writeTradeParams(ProfileFile &local, const TradeParams &params)
{
    // As in the other writers, the batch spans all the writes.
    ProfileFile::Batch batch(local);
    const auto write = [&](const char16_t *key, const QString &value) {
        local.writeString(u"TradeParam", key, value);
    };
    write(u"AppNo", params.appNo);
    write(u"TypeEN", params.typeEN);
    write(u"Type", params.type);
    write(u"Heyue", params.heyue);
    write(u"Unit", params.unit);
    write(u"Captial", params.captial);
    write(u"Scale", params.scale);
    write(u"Scale2", params.scale2);
    write(u"Time", params.time);
}

UserSettings readUserSettings(const ProfileFile &userDb)
{
    const UserSettings def;
    UserSettings s;
    s.isOpenMessage = userDb.readBool(u"Public", u"IsOpenMessage", def.isOpenMessage);
    s.isOpenRoomSound = userDb.readBool(u"Public", u"IsOpenRoomSound", def.isOpenRoomSound);
    s.isOpenImSound = userDb.readBool(u"Public", u"IsOpenImSound", def.isOpenImSound);
    // The IM font uses bare key names in its own section IMFont.
    s.imFont = readFont(userDb, u"IMFont", QLatin1String(""), def.imFont);
    s.imSendKeyIsEnter = userDb.readBool(u"IMMessage", u"SendKeyIsEnter", def.imSendKeyIsEnter);
    s.roomSendKeyIsEnter = userDb.readBool(u"Message", u"SendKeyIsEnter", def.roomSendKeyIsEnter);
    return s;
}

void writeUserSettings(ProfileFile &userDb, const UserSettings &settings)
{
    ProfileFile::Batch batch(userDb);
    userDb.writeBool(u"Public", u"IsOpenMessage", settings.isOpenMessage);
    userDb.writeBool(u"Public", u"IsOpenRoomSound", settings.isOpenRoomSound);
    userDb.writeBool(u"Public", u"IsOpenImSound", settings.isOpenImSound);
    // Written as "ImFont" as it always was; section names ignore case, so it is [IMFont].
    writeFont(userDb, u"ImFont", QLatin1String(""), settings.imFont);
    userDb.writeBool(u"IMMessage", u"SendKeyIsEnter", settings.imSendKeyIsEnter);
    userDb.writeBool(u"Message", u"SendKeyIsEnter", settings.roomSendKeyIsEnter);
}

RoomFonts readRoomFonts(const ProfileFile &userDb, int roomId)
{
    const RoomFonts def;
    // Each room keeps its fonts in a section named by its number; e.g. room 12 uses [12] with keys
    // such as MesFontName, CmdFontSize and NoticeFontColor.
    const QString section = QString::number(roomId);
    RoomFonts fonts;
    fonts.message = readFont(userDb, section, QLatin1String("MesFont"), def.message);
    fonts.command = readFont(userDb, section, QLatin1String("CmdFont"), def.command);
    fonts.notice = readFont(userDb, section, QLatin1String("NoticeFont"), def.notice);
    return fonts;
}

void writeRoomFonts(ProfileFile &userDb, int roomId, const RoomFonts &fonts)
{
    // All three fonts are written while one batch is held.
    ProfileFile::Batch batch(userDb);
    const QString section = QString::number(roomId);
    writeFont(userDb, section, QLatin1String("MesFont"), fonts.message);
    writeFont(userDb, section, QLatin1String("CmdFont"), fonts.command);
    writeFont(userDb, section, QLatin1String("NoticeFont"), fonts.notice);
}
