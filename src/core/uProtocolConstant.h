#pragma once

#include <QString>

// Role codes of "usertype", "fromusertype" and "tousertype".
enum UserTypeCode : int {
    UT_Customer = 1,
    UT_Expert = 2,
    UT_CustomerService = 3,
    UT_WealthAdviser = 4,
    UT_SuperAdmin = 99,
};

// Display name of a role code; empty for codes without one.
QString GetUserTypeName(int userType);
