// Local paths: folders made on demand, account names confined to their folder, the root.
#include "uPathInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The QtTest harness runs each private slot as one test case, and feeds the rows of each `_data`
// slot to the slot of the same name without the suffix.
class TestPathInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foldersAreMadeOnDemand();
    void filesOfTheTable();
    void accountNamesStayInUsersFolder_data();
    void accountNamesStayInUsersFolder();
    void rootChoice_data();
    void rootChoice();
    void seedingKeepsWhatExists();
};

// Checks that constructing TPathInfo creates nothing, and that each path request creates its
// folder then and there. It also checks that a folder deleted from outside is made again by the
// next request.
void TestPathInfo::foldersAreMadeOnDemand()
{
    QTemporaryDir dir;
    const TPathInfo paths(dir.path());
    // The constructor has run, but no request has been made yet, so the images tree must still be
    // absent.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("images"))));
    QCOMPARE(paths.FacePath(), dir.path() + QStringLiteral("/images/face/"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("images/face"))).isDir());

    const QString config = paths.GetUserConfigFile(QStringLiteral("10001"));
    QCOMPARE(config, dir.path() + QStringLiteral("/Users/10001/user.db"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Users/10001"))).isDir());
    QVERIFY(!QFileInfo::exists(config)); // paths only, no files

    // Removed behind its back, a folder comes back on the next request.
    QVERIFY(QDir(dir.filePath(QStringLiteral("images"))).removeRecursively());
    // The whole images tree was just deleted, so this request has to rebuild every missing level,
    // not only the last one.
    QVERIFY(QFileInfo(paths.CutScreenPath()).isDir());
}

void TestPathInfo::filesOfTheTable()
{
    QTemporaryDir dir;
    // The root is given with a redundant "/./" tail. The expected values use a clean root with one
    // trailing slash, so the test expects redundant segments to be normalised away.
    const TPathInfo paths(dir.path() + QStringLiteral("/./"));
    const QString bin = dir.path() + u'/';
    QCOMPARE(paths.BinPath(), bin);
    QCOMPARE(paths.ConfigFile(), bin + QStringLiteral("BWOption.ini"));
    QCOMPARE(paths.BWOptionFile(), paths.ConfigFile());
    QCOMPARE(paths.LocalConfigFile(), bin + QStringLiteral("Local.ini"));
    QCOMPARE(paths.RecordDataFile(), bin + QStringLiteral("Data/Data.sqlite"));
    QCOMPARE(paths.DictFile(), bin + QStringLiteral("Data/Dict.sqlite"));
    QCOMPARE(paths.MessageSoundFile(), bin + QStringLiteral("Sound/RoomMes.wav"));
    QCOMPARE(paths.CmdSoundFile(), bin + QStringLiteral("Sound/CmdMes.wav"));
    // For both head files the test expects false to add an underscore before the extension and
    // true to leave it out.
    QCOMPARE(paths.GetWomanHeadFile(false), bin + QStringLiteral("images/WoMan_.Png"));
    QCOMPARE(paths.GetManHeadFile(true), bin + QStringLiteral("images/Man.Png"));
    QCOMPARE(paths.GetDeptNoticeFile(QStringLiteral("a")),
             bin + QStringLiteral("Users/a/DeptNotice.html"));
    QCOMPARE(paths.GetUserDataFile(QStringLiteral("a")),
             bin + QStringLiteral("Users/a/Data.sqlite"));
}

// The rows cover ordinary and non-ASCII names, plus names that could climb out of or land on the
// Users folder: "." and "..", an empty name, both kinds of separator, an absolute path, a control
// character and a percent-encoded slash.
void TestPathInfo::accountNamesStayInUsersFolder_data()
{
    QTest::addColumn<QString>("account");
    QTest::newRow("plain") << QStringLiteral("10001");
    QTest::newRow("chinese") << QStringLiteral("客服01");
    QTest::newRow("parent") << QStringLiteral("..");
    QTest::newRow("current") << QStringLiteral(".");
    QTest::newRow("empty") << QString();
    QTest::newRow("climbing") << QStringLiteral("../../etc");
    QTest::newRow("backslashes") << QStringLiteral("..\\..\\x");
    QTest::newRow("absolute") << QStringLiteral("/tmp/x");
    QTest::newRow("control") << QStringLiteral("a\nb");
    QTest::newRow("percent") << QStringLiteral("%2F");
}

// The user folder must exist and its canonical parent must be the canonical Users folder. A name
// used as is, such as "." or "", would resolve to Users itself, whose parent is the temporary
// root, so the comparison would fail. Both sides are canonicalised, so a temporary folder reached
// through a symlink still compares equal.
void TestPathInfo::accountNamesStayInUsersFolder()
{
    QFETCH(QString, account);
    QTemporaryDir dir;
    const TPathInfo paths(dir.path());
    const QString userPath = paths.GetUserPath(account);
    const QFileInfo info(userPath);
    QVERIFY(info.isDir());
    QCOMPARE(QFileInfo(info.canonicalFilePath()).path(),
             QFileInfo(dir.filePath(QStringLiteral("Users"))).canonicalFilePath());
    // The trailing slash lets callers append a file name directly.
    QVERIFY(userPath.endsWith(u'/'));
    // Distinct accounts never share a folder.
    QVERIFY(TPathInfo::userFolderName(account) != TPathInfo::userFolderName(account + u'_'));
}

// The rows set the precedence. A "--root" value beats the environment even when the exe folder
// holds options, and the "--root=" form works too. The environment wins when there is no option.
// The exe folder is used only when it holds BWOption.ini. Otherwise the xdg folder is used, and
// only that case reports seeding.
void TestPathInfo::rootChoice_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("env");
    QTest::addColumn<bool>("exeHasOptions");
    QTest::addColumn<QString>("expected"); // "exe" and "xdg" stand for those folders
    QTest::addColumn<bool>("seed");
    QTest::newRow("option") << QStringList{QStringLiteral("--root"), QStringLiteral("/r")}
                            << QStringLiteral("/e") << true << QStringLiteral("/r") << false;
    QTest::newRow("option with =") << QStringList{QStringLiteral("--root=/r2")} << QString()
                                   << false << QStringLiteral("/r2") << false;
    QTest::newRow("environment") << QStringList{} << QStringLiteral("/e") << true
                                 << QStringLiteral("/e") << false;
    QTest::newRow("portable") << QStringList{} << QString() << true << QStringLiteral("exe")
                              << false;
    QTest::newRow("installed") << QStringList{QStringLiteral("--root")} << QString() << false
                               << QStringLiteral("xdg") << true;
}

// The xdg path is only passed to chooseRoot as a string and is never created here, so these rows
// exercise the choice logic and not the filesystem.
void TestPathInfo::rootChoice()
{
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(bool, exeHasOptions);
    QFETCH(QString, expected);
    QTemporaryDir exe;
    if (exeHasOptions) {
        // Opening for writing creates an empty file, which is enough because the portable row only
        // needs BWOption.ini to exist.
        QFile f(exe.filePath(QStringLiteral("BWOption.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString xdg = QStringLiteral("/home/u/.local/share/brightway-trade");
    const TPathInfo::RootChoice choice = TPathInfo::chooseRoot(args, env, exe.path(), xdg);
    if (expected == u"exe")
        expected = exe.path();
    else if (expected == u"xdg")
        expected = xdg;
    QCOMPARE(choice.path, expected);
    // QTEST reads the "seed" column by name, so that column is not fetched.
    QTEST(choice.fromUserDataFolder, "seed");
}

// Seeding copies the source tree into the root, nested folders included, and leaves files already
// in the root untouched: Port=2 survives even though the source has Port=1. A missing source makes
// seedRoot return false.
void TestPathInfo::seedingKeepsWhatExists()
{
    QTemporaryDir source, root;
    QVERIFY(QDir(source.path()).mkpath(QStringLiteral("images/face")));
    // QVERIFY inside the lambda returns only from the lambda. A failed open still marks the test
    // failed, but the test body goes on.
    const auto write = [](const QString &file, const QByteArray &bytes) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(source.filePath(QStringLiteral("BWOption.ini")), "[Server]\nPort=1\n");
    write(source.filePath(QStringLiteral("images/face/1.gif")), "GIF");
    write(root.filePath(QStringLiteral("BWOption.ini")), "[Server]\nPort=2\n");

    QVERIFY(TPathInfo::seedRoot(root.path(), source.path()));
    QFile kept(root.filePath(QStringLiteral("BWOption.ini")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("[Server]\nPort=2\n"));
    QVERIFY(QFile::exists(root.filePath(QStringLiteral("images/face/1.gif"))));
    QVERIFY(!TPathInfo::seedRoot(root.path(), source.filePath(QStringLiteral("missing"))));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which is enough here because no widgets are
// involved.
QTEST_GUILESS_MAIN(TestPathInfo)
#include "tst_PathInfo.moc"
