#pragma once

#include "ProfileFile.h"
#include "ServerSettings.h"

#include <QString>

// Typed access to the three settings files, with the defaults of a fresh installation.

// "BWOption.ini", [Server]; installed with the program and never written by it.
ServerSettings readServerSettings(const ProfileFile &bwOption);

// "BWOption.ini": the values of the installation beside the chat server.
struct InstallationSettings
{
    QString serverHost = QStringLiteral("127.0.0.1"); // [Server] host: registration and web pages
    QString contentWebHost;                           // [Web] ContentHost; empty: serverHost
    QString serviceWebSite = QStringLiteral("http://127.0.0.1/"); // [Web] Site
    QString updaterProgram; // [Update] Program; empty: "Update" in the program folder
    QString pwdKey = QStringLiteral("brightway"); // [Login] PwdKey: the legacy password scramble
    QString ftpUser; // [Ftp] User, Password: the expert pages' upload account
    QString ftpPwd;
};
InstallationSettings readInstallationSettings(const ProfileFile &bwOption);

// "Local.ini", [Login].
struct LoginSettings
{
    QString user;
    QString pwd; // the legacy scrambled form; empty where the keychain holds the password
    QString partner;
    int start = 1;
    int times = 0;
};
LoginSettings readLoginSettings(const ProfileFile &local);
// Writes what a successful sign-in records: User (trimmed), Pwd and times.
void writeLoginSettings(ProfileFile &local, const LoginSettings &login);

// "Local.ini", [TradeParam]: the trading desk's last entries.
struct TradeParams
{
    QString appName; // read only
    QString appNo;
    QString typeEN;
    QString type;
    QString heyue;
    QString unit;
    QString captial;
    QString scale;
    QString scale2;
    QString time;
    QString tmpid; // read only: department for the web registration page
};
TradeParams readTradeParams(const ProfileFile &local);
void writeTradeParams(ProfileFile &local, const TradeParams &params);

// A font as the settings keep it; the colour is an RGB value with red in the low byte.
struct FontSetting
{
    QString name = QStringLiteral("宋体");
    int size = 12;
    int color = 8388736; // purple
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const FontSetting &) const = default;
};

// "user.db" of an account: [Public], [IMFont], [IMMessage], [Message].
struct UserSettings
{
    bool isOpenMessage = true;
    bool isOpenRoomSound = true;
    bool isOpenImSound = true;
    FontSetting imFont;
    bool imSendKeyIsEnter = false;
    bool roomSendKeyIsEnter = false;
};
UserSettings readUserSettings(const ProfileFile &userDb);
void writeUserSettings(ProfileFile &userDb, const UserSettings &settings);

// "user.db", one section per room number: the fonts of the user's input boxes in that room.
struct RoomFonts
{
    FontSetting message;
    FontSetting command{QStringLiteral("宋体"), 11, 0, true, false, false};
    FontSetting notice;

    bool operator==(const RoomFonts &) const = default;
};
RoomFonts readRoomFonts(const ProfileFile &userDb, int roomId);
void writeRoomFonts(ProfileFile &userDb, int roomId, const RoomFonts &fonts);
