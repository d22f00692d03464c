/*
 * Converts between codes stored in database columns and the display labels of each Map, in both
 * directions. labels gives each map's labels in code order. toLabel and fromLabel index into that
 * list, with per-map rules for values that fall outside it.
 */
#include "FieldTextMaps.h"

namespace FieldTextMaps {

namespace {

// Reads a stored flag. A bool is taken as it is. A string is read as an integer when it parses ("
// 0 " is false, "2" true), otherwise by QVariant's own string-to-bool rule. Any other type is true
// when its integer value is nonzero.
bool truthOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        return ok ? n != 0 : v.toBool();
    }
    return v.toLongLong() != 0;
}

} // namespace

// A label's position is its code, so reordering these lists changes what every stored code means.
QStringList labels(Map map)
{
    switch (map) {
    case Map::Sex:
        return {QStringLiteral("女"), QStringLiteral("男")};
    case Map::YesNo:
        return {QStringLiteral("否"), QStringLiteral("是")};
    case Map::CustomerProperty:
        return {QStringLiteral("期民"), QStringLiteral("非期民")};
    case Map::Trait:
        return {QStringLiteral("孔雀"), QStringLiteral("考拉"), QStringLiteral("老虎"),
                QStringLiteral("猫头鹰"), QStringLiteral("变色龙")};
    case Map::TradeMethod:
        return {QStringLiteral("短线"), QStringLiteral("波段"), QStringLiteral("趋势"),
                QStringLiteral("综合")};
    case Map::QqStatus:
        return {QStringLiteral("已加"), QStringLiteral("未加"), QStringLiteral("空号")};
    case Map::MarketClass:
        return {QStringLiteral("鱼苗"), QStringLiteral("小鱼"), QStringLiteral("大鱼"),
                QStringLiteral("服务鱼")};
    case Map::GoodsCategory:
        return {QStringLiteral("农产品"), QStringLiteral("金属"), QStringLiteral("能化"),
                QStringLiteral("金融")};
    }
    return {};
}

QString toLabel(Map map, const QVariant &stored)
{
    // A null or invalid value shows as empty text before any map rule applies.
    if (stored.isNull() || !stored.isValid())
        return {};
    const QStringList names = labels(map);
    switch (map) {
    case Map::Sex:
    case Map::YesNo:
        return names.at(truthOf(stored) ? 1 : 0);
    case Map::CustomerProperty:
        // Any nonzero value shows the second label. A string that does not convert reads as 0 and
        // shows the first.
        return names.at(stored.toLongLong() == 0 ? 0 : 1);
    case Map::Trait: {
        const qlonglong code = stored.toLongLong();
        // Codes 0 to 3 pick their own label. Any other code, negative or large, shows the fifth
        // label, so 9 shows the same as 4.
        return names.at(code >= 0 && code <= 3 ? int(code) : 4);
    }
    case Map::TradeMethod:
    case Map::QqStatus:
    case Map::MarketClass:
    case Map::GoodsCategory: {
        bool ok = false;
        const qlonglong code = stored.toLongLong(&ok);
        // Unconvertible codes, or codes outside 0..size-1, give empty text; for example
        // TradeMethod code 4, since that map has four labels.
        return ok && code >= 0 && code < names.size() ? names.at(int(code)) : QString();
    }
    }
    return {};
}

QVariant fromLabel(Map map, const QString &label)
{
    const QStringList names = labels(map);
    switch (map) {
    case Map::Sex:
        return label == names.at(1); // anything but "男" is female
    case Map::YesNo:
        // Returns a bool and never a null QVariant; any text other than the second label stores
        // false.
        return label == names.at(1);
    case Map::CustomerProperty:
        if (label == names.at(0))
            return 0;
        // The first label stores 0, empty text stores null, and any other text stores 1.
        return label.isEmpty() ? QVariant() : QVariant(1);
    case Map::Trait: {
        const int index = int(names.indexOf(label));
        if (index >= 0 && index <= 3)
            return index;
        // The fifth label and any unknown non-empty text both store 4; empty text stores null.
        return label.isEmpty() ? QVariant() : QVariant(4);
    }
    case Map::TradeMethod:
    case Map::QqStatus:
    case Map::MarketClass:
    case Map::GoodsCategory: {
        const int index = int(names.indexOf(label));
        // Unknown text, including empty text, stores null.
        return index >= 0 ? QVariant(index) : QVariant();
    }
    }
    return {};
}

} // namespace FieldTextMaps
