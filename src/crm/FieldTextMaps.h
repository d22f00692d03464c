#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The code tables through which grids show stored codes as Chinese labels and store edited
// labels back. A null stored value always shows as the empty text.
namespace FieldTextMaps {

enum class Map {
    Sex,              // T_Customer.Sex, T_Expert.Sex, T_Operator.OperSex
    YesNo,            // IfTrade, IfBrightway, IfCapiManage, IfStock, ibteach
    CustomerProperty, // T_Customer.Property
    Trait,            // T_Customer.Trait
    TradeMethod,      // T_Customer.TradeMethod, T_Expert.TradeMethod
    QqStatus,         // T_Customer.Mo
    MarketClass,      // T_Customer.MarketType
    GoodsCategory,    // T_Writer.PGoodsType
};

QString toLabel(Map map, const QVariant &stored);
// The stored value for a label; a null QVariant where the map has no rule for the label.
QVariant fromLabel(Map map, const QString &label);
// The labels in code order: a combo box's item index is the stored code.
QStringList labels(Map map);

} // namespace FieldTextMaps
