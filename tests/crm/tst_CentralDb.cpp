// The central database module: statement splitting, the schema in SQLite and PostgreSQL,
// the goods-sharing function, the demo data and stored passwords.
#include "CentralDb.h"
#include "PasswordHash.h"
#include "ProfileFile.h"
#include "TestDatabases.h"
#include "fdmMain.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

// Each private slot is a Qt Test case; a slot ending in _data fills a row table that QFETCH and
// QTEST read in the slot of the same name, once per row.
class TestCentralDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitStatements_data();
    void splitStatements();
    void sharedGoods_data();
    void sharedGoods();
    void schemaAndDemo_data();
    void schemaAndDemo();
    void passwords();
    void settingsFromFile();
    void moduleOpensOnFirstUse();
};

// The rows show that statements come back trimmed and without their closing semicolon, that "--"
// comments run to the end of the line, and that a semicolon inside a quoted string or a $$ body
// does not split.
void TestCentralDb::splitStatements_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("two") << QStringLiteral("A;\nB;") << QStringList{u"A"_qs, u"B"_qs};
    QTest::newRow("comments dropped")
        << QStringLiteral("-- x;y\nA; -- tail;\n") << QStringList{u"A"_qs};
    QTest::newRow("quoted semicolon")
        << QStringLiteral("INSERT 'a;''b'; B") << QStringList{u"INSERT 'a;''b'"_qs, u"B"_qs};
    QTest::newRow("dollar body")
        << QStringLiteral("CREATE FUNCTION f() AS $$ SELECT 1; SELECT 2 $$; B")
        << QStringList{u"CREATE FUNCTION f() AS $$ SELECT 1; SELECT 2 $$"_qs, u"B"_qs};
    QTest::newRow("dash inside quotes") << QStringLiteral("X '--';") << QStringList{u"X '--'"_qs};
    // Blank text between semicolons gives no statement at all, not an empty string.
    QTest::newRow("empty") << QStringLiteral(" ;; \n") << QStringList{};
}

void TestCentralDb::splitStatements()
{
    QFETCH(QString, script);
    // QTEST compares the result with the "statements" column of the current row.
    QTEST(CentralDb::splitStatements(script), "statements");
}

// The two comma lists are matched item by item after trimming and ignoring case; blank items never
// count. For example, "cu,rb" against "m, rb" shares only rb, so the count is 1.
void TestCentralDb::sharedGoods_data()
{
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("shared");
    QTest::newRow("one shared") << u"cu,rb"_qs << u"m, rb"_qs << 1;
    QTest::newRow("case ignored") << u"SR,CF"_qs << u"sr"_qs << 1;
    QTest::newRow("none") << u"cu"_qs << u"al"_qs << 0;
    QTest::newRow("empty") << QString() << u"cu"_qs << 0;
    // The blank items on both sides are not counted as shared, so only cu is left and the count is
    // 1.
    QTest::newRow("blank items") << u",cu,,"_qs << u" ,cu"_qs << 1;
    // Only whole items match: neither "cuu" nor "c" equals "cu", so the count is 0.
    QTest::newRow("no partial match") << u"cu"_qs << u"cuu,c"_qs << 0;
}

void TestCentralDb::sharedGoods()
{
    QFETCH(QString, goods);
    QFETCH(QString, selected);
    QTEST(CentralDb::sharedGoodsCount(goods, selected), "shared");
}

// The same schema test runs once for each dialect.
void TestCentralDb::schemaAndDemo_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

void TestCentralDb::schemaAndDemo()
{
    QFETCH(bool, postgres);
    // The PostgreSQL row is skipped, not failed, when no test server can be reached.
    if (postgres && !TestDatabases::postgresAvailable())
        QSKIP("no PostgreSQL server for tests (scripts/test starts one)");
    // The temporary directory holds the SQLite file and stays alive until the function returns.
    // Only the PostgreSQL path reports through error; the SQLite path leaves it empty.
    QTemporaryDir dir;
    QString error;
    const CentralDbSettings settings =
        postgres ? TestDatabases::freshPostgres(&error) : TestDatabases::freshSqlite(dir.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The connection name carries the data tag, so each row opens its own named connection.
    const QString connection =
        QStringLiteral("schema-") + QString::fromLatin1(QTest::currentDataTag());
    {
        // The inner scope holds every QSqlDatabase and QSqlQuery copy, so they are gone before the
        // connection is removed at the end.
        QSqlDatabase db = CentralDb::open(settings, connection, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        // The schema has to exist before the demo script runs, because the script fills its
        // tables.
        QVERIFY2(CentralDb::createSchema(db, &error), qPrintable(error));
        QFile demo(QStringLiteral(":/demo/demo.sql"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QVERIFY2(CentralDb::runScript(db, QString::fromUtf8(demo.readAll()), &error),
                 qPrintable(error));

        // Every table answers; a few columns by name.
        QSqlQuery q(db);
        // The table name is the failure message, so a missing table is reported by name.
        for (const char *table :
             {"T_Operator", "T_OperType", "T_Dept", "T_Customer", "T_CustTrace", "T_Expert",
              "T_UserRel", "t_goods", "T_SmsManage_Dept", "T_SmsManage_Operator", "t_login_log",
              "T_Belong", "T_DeptService", "T_Writer", "T_PubType", "T_ChatRoom", "T_ChatMessage"})
            QVERIFY2(q.exec(QStringLiteral("SELECT * FROM ") + QLatin1String(table)), table);
        QVERIFY(q.exec(QStringLiteral("SELECT OperID, UseFlag, BIDAdd, Money FROM T_Operator "
                                      "WHERE Type = 99")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("99001"));

        // Identity columns number new rows.
        QVERIFY(
            q.exec(QStringLiteral("INSERT INTO T_CustTrace (CustNo, tracecont) VALUES (2, 'x')")));
        // The new row is numbered after the demo's rows. Changing the demo rows of T_CustTrace
        // changes the 4 expected here.
        QVERIFY(q.exec(QStringLiteral("SELECT MAX(No) FROM T_CustTrace")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 4);

        // A bit column takes only 0 and 1.
        QVERIFY(!q.exec(QStringLiteral("UPDATE T_Operator SET UseFlag = 2")));

        // The goods function, in each dialect's form: customers trading rb or IF.
        q.prepare(postgres
                      ? QStringLiteral("SELECT OperID FROM T_Customer c WHERE (SELECT "
                                       "COUNT(*) FROM ufn_GetTradeGoods(c.TradeGoods, ?)) > 0 "
                                       "ORDER BY OperID")
                      : QStringLiteral("SELECT OperID FROM T_Customer WHERE "
                                       "ufn_GetTradeGoods(TradeGoods, ?) > 0 ORDER BY OperID"));
        // The bind value is upper case while the expected customers are matched regardless of
        // case. PostgreSQL's form of the function returns rows that the subquery counts; SQLite's
        // form returns the count directly.
        q.addBindValue(QStringLiteral("RB,IF"));
        QVERIFY(q.exec());
        QStringList ids;
        while (q.next())
            ids << q.value(0).toString();
        // ORDER BY fixes the order, so the list can be compared as it stands.
        QCOMPARE(ids, (QStringList{u"10001"_qs, u"10003"_qs}));

        // The demo passwords verify.
        QVERIFY(q.exec(QStringLiteral("SELECT password FROM T_Operator WHERE OperID = '20001'")));
        QVERIFY(q.next());
        // The demo data stores a hash, not the plain password, and demo123 has to verify against
        // it.
        QVERIFY(PasswordHash::verify(QStringLiteral("demo123"), q.value(0).toString()));
    }
    // Removal comes after the scope closes, so no open copy of the connection is left when it
    // goes.
    QSqlDatabase::removeDatabase(connection);
}

void TestCentralDb::passwords()
{
    // The stored form begins with the algorithm and the iteration count, separated by "$".
    const QString stored = PasswordHash::hash(QStringLiteral("秘密 pw"), 1000);
    QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    QVERIFY(PasswordHash::verify(QStringLiteral("秘密 pw"), stored));
    // The two passwords differ only in the case of one letter.
    QVERIFY(!PasswordHash::verify(QStringLiteral("秘密 pW"), stored));
    // A hash made with 1000 iterations is not flagged for rehashing.
    QVERIFY(!PasswordHash::needsRehash(stored));
    // Two hashes of one password differ by their salt.
    QVERIFY(PasswordHash::hash(QStringLiteral("a"), 1000) !=
            PasswordHash::hash(QStringLiteral("a"), 1000));
    // A tampered or malformed hash never verifies.
    QString tampered = stored;
    // The third character from the end becomes B if it was A, otherwise A, so it always differs
    // from the original.
    tampered[tampered.size() - 3] = tampered.at(tampered.size() - 3) == u'A' ? u'B' : u'A';
    QVERIFY(!PasswordHash::verify(QStringLiteral("秘密 pw"), tampered));
    // Zero iterations with empty salt and digest fields is refused.
    QVERIFY(!PasswordHash::verify(QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$0$$")));
    // Rows from before hashing hold the password itself.
    QVERIFY(PasswordHash::verify(QStringLiteral("old"), QStringLiteral("old")));
    // A stored value without the hash prefix is treated as plain text and flagged for rehashing.
    QVERIFY(PasswordHash::needsRehash(QStringLiteral("old")));
    // An empty password never verifies, even against an empty stored value that would otherwise
    // match as plain text.
    QVERIFY(!PasswordHash::verify(QString(), QString()));
}

void TestCentralDb::settingsFromFile()
{
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("chatd.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The password holds a semicolon, which has to stay part of the value.
    ini.write("[Database]\nDriver=qpsql\nDatabase=crm\nHost=10.0.0.5\nPort=5433\nUser=u\n"
              "Password=p;w\n[Local]\nDatabase=data/c.sqlite\n");
    ini.close();
    const ProfileFile file(ini.fileName());
    const CentralDbSettings pg =
        readCentralDbSettings(file, QStringLiteral("Database"), dir.path());
    // The lower-case driver name from the file comes back upper case.
    QCOMPARE(pg.driver, QStringLiteral("QPSQL"));
    QCOMPARE(pg.port, 5433);
    QCOMPARE(pg.password, QStringLiteral("p;w"));
    QCOMPARE(pg.database, QStringLiteral("crm"));
    // The Local section names no driver and gets QSQLITE; its relative database path is resolved
    // against the directory that is passed in.
    const CentralDbSettings lite = readCentralDbSettings(file, QStringLiteral("Local"), dir.path());
    QCOMPARE(lite.driver, QStringLiteral("QSQLITE"));
    QCOMPARE(lite.database, dir.filePath(QStringLiteral("data/c.sqlite")));
}

void TestCentralDb::moduleOpensOnFirstUse()
{
    QTemporaryDir dir;
    // Only the file path is set; the other defaults are enough to open it.
    CentralDbSettings settings;
    settings.database = dir.filePath(QStringLiteral("central.sqlite"));
    {
        TdmMain dm(settings);
        QVERIFY(!dm.isOpen());
        QVERIFY(!QFile::exists(settings.database)); // nothing touched before it is needed
        QString error;
        // connection() opens the database on its first call and reports failure through error.
        QSqlDatabase db = dm.connection(&error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QVERIFY(dm.isOpen());
        QVERIFY(QSqlQuery(QStringLiteral("SELECT 1"), db).next());
    }
    // With an unknown driver, connection() returns an invalid database, fills error and leaves the
    // module closed.
    CentralDbSettings broken;
    broken.driver = QStringLiteral("QNOSUCHDRIVER");
    TdmMain dm(broken);
    QString error;
    QVERIFY(!dm.connection(&error).isValid());
    QVERIFY(!error.isEmpty());
    QVERIFY(!dm.isOpen());
}

QTEST_GUILESS_MAIN(TestCentralDb)
#include "tst_CentralDb.moc"
