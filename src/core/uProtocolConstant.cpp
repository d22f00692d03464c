/*
 * Maps a protocol role code to its display name, returning an empty string for any code without
 * one.
 */
#include "uProtocolConstant.h"

QString GetUserTypeName(int userType)
{
    switch (userType) {
    case UT_Customer:
        return QStringLiteral("客户");
    case UT_Expert:
        return QStringLiteral("专家");
    case UT_CustomerService:
        return QStringLiteral("星海客服");
    case UT_WealthAdviser:
        return QStringLiteral("财富顾问");
    case UT_SuperAdmin:
        return QStringLiteral("超级管理员");
    default:
        return {};
    }
}
