// The code tables between stored codes and the labels grids show.
#include "FieldTextMaps.h"

#include <QTest>

using FieldTextMaps::Map;
// Q_DECLARE_METATYPE lets Map serve as a test column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(FieldTextMaps::Map)

class TestFieldTextMaps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toLabel_data();
    void toLabel();
    void fromLabel_data();
    void fromLabel();
    void comboOrderIsCodeOrder();
};

// Each row maps a stored value to the label a grid shows. A code the map does not know, or a null
// value, gives an empty label.
void TestFieldTextMaps::toLabel_data()
{
    QTest::addColumn<Map>("map");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("label");
    // The labels are UTF-8 literals, so they are converted with fromUtf8 before they go into the
    // row.
    const auto row = [](const char *name, Map map, QVariant stored, const char *label) {
        QTest::newRow(name) << map << stored << QString::fromUtf8(label);
    };
    row("sex true", Map::Sex, true, "男");
    row("sex bit 1", Map::Sex, 1, "男");
    row("sex bit 0", Map::Sex, 0, "女");
    // QVariant(QMetaType(Int)) is a null int: its type is known but it has no value, and it shows
    // as an empty label.
    row("sex null", Map::Sex, QVariant(QMetaType(QMetaType::Int)), "");
    row("yes", Map::YesNo, 1, "是");
    row("no", Map::YesNo, false, "否");
    row("property 0", Map::CustomerProperty, 0, "期民");
    row("property 5", Map::CustomerProperty, 5, "非期民");
    row("property null", Map::CustomerProperty, QVariant(QMetaType(QMetaType::Int)), "");
    row("trait 0", Map::Trait, 0, "孔雀");
    row("trait 3", Map::Trait, 3, "猫头鹰");
    row("trait 7", Map::Trait, 7, "变色龙");
    // Codes outside the trait range, 7 and -1, both show the same label as the last trait. In the
    // other maps an unknown code shows "".
    row("trait -1", Map::Trait, -1, "变色龙");
    row("trade method 2", Map::TradeMethod, 2, "趋势");
    row("trade method 7", Map::TradeMethod, 7, "");
    row("qq 2", Map::QqStatus, 2, "空号");
    row("qq 3", Map::QqStatus, 3, "");
    row("market 3", Map::MarketClass, 3, "服务鱼");
    row("market 4", Map::MarketClass, 4, "");
    row("goods 0", Map::GoodsCategory, 0, "农产品");
    // A code stored as text is read as its number.
    row("goods text code", Map::GoodsCategory, QStringLiteral("3"), "金融");
    row("goods 9", Map::GoodsCategory, 9, "");
}

void TestFieldTextMaps::toLabel()
{
    QFETCH(Map, map);
    QFETCH(QVariant, stored);
    QTEST(FieldTextMaps::toLabel(map, stored), "label");
}

// Each row maps a typed label back to its stored value. An invalid QVariant means the map has no
// value for that label.
void TestFieldTextMaps::fromLabel_data()
{
    QTest::addColumn<Map>("map");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QVariant>("stored"); // invalid: the map has no rule for the label
    const auto row = [](const char *name, Map map, const char *label, QVariant stored) {
        QTest::newRow(name) << map << QString::fromUtf8(label) << stored;
    };
    row("male", Map::Sex, "男", true);
    // Every label other than 男, the empty one included, reads as false.
    row("empty sex is female", Map::Sex, "", false);
    row("other sex text", Map::Sex, "x", false);
    row("yes", Map::YesNo, "是", true);
    row("anything else is no", Map::YesNo, "否否", false);
    row("property 期民", Map::CustomerProperty, "期民", 0);
    // Any non-empty label other than 期民 reads as 1; an empty label has no value.
    row("property other", Map::CustomerProperty, "公司", 1);
    row("property empty", Map::CustomerProperty, "", QVariant());
    row("trait 老虎", Map::Trait, "老虎", 2);
    // An unknown non-empty trait label reads as 4, while an unknown trade method has no value.
    row("trait other", Map::Trait, "狐狸", 4);
    row("trait empty", Map::Trait, "", QVariant());
    row("trade method", Map::TradeMethod, "综合", 3);
    row("trade method unknown", Map::TradeMethod, "长线", QVariant());
    row("qq", Map::QqStatus, "未加", 1);
    row("market", Map::MarketClass, "小鱼", 1);
    row("goods", Map::GoodsCategory, "能化", 2);
}

void TestFieldTextMaps::fromLabel()
{
    QFETCH(Map, map);
    QFETCH(QString, label);
    QFETCH(QVariant, stored);
    const QVariant got = FieldTextMaps::fromLabel(map, label);
    // Validity is compared first. Values are then compared as text, so the numeric type fromLabel
    // picks does not matter.
    QCOMPARE(got.isValid(), stored.isValid());
    if (stored.isValid())
        QCOMPARE(got.toString(), stored.toString());
}

// A combo box's item index is the stored code, and every label reads back to its code.
void TestFieldTextMaps::comboOrderIsCodeOrder()
{
    // The loop covers only the maps with a label list; Sex and YesNo are checked row by row
    // instead.
    for (const Map map : {Map::Trait, Map::TradeMethod, Map::QqStatus, Map::MarketClass,
                          Map::GoodsCategory, Map::CustomerProperty}) {
        const QStringList labels = FieldTextMaps::labels(map);
        // Each index has to round-trip: from code to label and back to the same code.
        for (int code = 0; code < labels.size(); ++code) {
            QCOMPARE(FieldTextMaps::toLabel(map, code), labels.at(code));
            QCOMPARE(FieldTextMaps::fromLabel(map, labels.at(code)).toInt(), code);
        }
    }
}

QTEST_GUILESS_MAIN(TestFieldTextMaps)
#include "tst_FieldTextMaps.moc"
