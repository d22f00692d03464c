#pragma once

#include <QString>

// Values of the running session that several windows read: set by the login dialog and by
// the main window after every sign-in. One instance, owned next to the main window.
struct SessionValues
{
    QString gVersion = QStringLiteral("1.4.9");
    QString gPartner; // partner name and one blank, or empty
    int gLoginTimes = 0;
    QString gServerHost;

    QString gTitlePrefix;
    QString gUserID;
    QString gOperName;
    int gUserType = 0;
    QString gDeptID;
    QString gDeptName;
    bool gIsAdmin = false;
    QString gEnumModule;
    QString gFtpUser;
    QString gFtpPwd;
    int gFtpPort = 21;
};
