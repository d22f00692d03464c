-- The local history database of one account (Data.sqlite). The program ships it empty and
-- copies it into the account's folder at the first sign-in. Every statement may run again on
-- an existing database: opening one made by an older version completes it from this script.
--
-- Seq is a row's place in its history selection (1 = oldest, by CreateTime and then ID),
-- kept by the triggers below: a page is then a range of Seq and a count its largest value,
-- however deep the page. Private room messages have none (they are paged by OFFSET).
CREATE TABLE IF NOT EXISTS T_ImMessages (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    FromUser TEXT NOT NULL DEFAULT '',
    ToUser TEXT NOT NULL DEFAULT '',
    CreateTime TEXT NOT NULL DEFAULT '',
    Content TEXT,
    font TEXT,
    FromNickName TEXT,
    Seq INTEGER
);
CREATE TABLE IF NOT EXISTS T_RoomMessages (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    FromUser TEXT NOT NULL DEFAULT '',
    ToUser TEXT NOT NULL DEFAULT '',
    CreateTime TEXT NOT NULL DEFAULT '',
    Content TEXT,
    RoomID INTEGER,
    DeptID TEXT NOT NULL DEFAULT '',
    font TEXT,
    FromNickName TEXT,
    Seq INTEGER
);
CREATE TABLE IF NOT EXISTS T_OrderHistory (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    RoomID INTEGER,
    UserID TEXT NOT NULL DEFAULT '',
    DeptID TEXT NOT NULL DEFAULT '',
    CreateTime TEXT NOT NULL DEFAULT '',
    Content TEXT,
    ContentCode TEXT,
    font TEXT,
    FromNickName TEXT,
    Seq INTEGER
);
-- The history viewer's selections, in its order (newest first): the row ID of equal times
-- comes with every index entry. The triggers find a late row's place with them.
CREATE INDEX IF NOT EXISTS ix_room_public ON T_RoomMessages (RoomID, DeptID, ToUser, CreateTime);
CREATE INDEX IF NOT EXISTS ix_room_from ON T_RoomMessages (RoomID, DeptID, FromUser, CreateTime);
CREATE INDEX IF NOT EXISTS ix_order_room ON T_OrderHistory (RoomID, DeptID, CreateTime);
CREATE INDEX IF NOT EXISTS ix_im_pair ON T_ImMessages (FromUser, ToUser, CreateTime);
-- Pages and counts.
CREATE INDEX IF NOT EXISTS ix_room_public_seq ON T_RoomMessages (RoomID, DeptID, ToUser, Seq);
CREATE INDEX IF NOT EXISTS ix_order_seq ON T_OrderHistory (RoomID, DeptID, Seq);
CREATE INDEX IF NOT EXISTS ix_im_seq ON T_ImMessages (FromUser, ToUser, Seq);
-- A new row usually comes last. One with an earlier time moves the later rows up by one when
-- there are few of them; otherwise it is left without Seq, and the store numbers its selection
-- again before the next read of it.
CREATE TRIGGER IF NOT EXISTS tr_room_seq AFTER INSERT ON T_RoomMessages
WHEN NEW.ToUser = '' AND (SELECT count(*) FROM (
    SELECT 1 FROM T_RoomMessages
     WHERE RoomID = NEW.RoomID AND DeptID = NEW.DeptID AND ToUser = ''
       AND CreateTime > NEW.CreateTime LIMIT 100)) < 100
BEGIN
    UPDATE T_RoomMessages SET Seq = Seq + 1
     WHERE RoomID = NEW.RoomID AND DeptID = NEW.DeptID AND ToUser = ''
       AND CreateTime > NEW.CreateTime;
    UPDATE T_RoomMessages SET Seq = 1 + coalesce((
        SELECT Seq FROM T_RoomMessages
         WHERE RoomID = NEW.RoomID AND DeptID = NEW.DeptID AND ToUser = ''
           AND CreateTime <= NEW.CreateTime AND ID <> NEW.ID
         ORDER BY CreateTime DESC, ID DESC LIMIT 1), 0)
     WHERE ID = NEW.ID;
END;
CREATE TRIGGER IF NOT EXISTS tr_order_seq AFTER INSERT ON T_OrderHistory
WHEN (SELECT count(*) FROM (
    SELECT 1 FROM T_OrderHistory
     WHERE RoomID = NEW.RoomID AND DeptID = NEW.DeptID AND CreateTime > NEW.CreateTime
     LIMIT 100)) < 100
BEGIN
    UPDATE T_OrderHistory SET Seq = Seq + 1
     WHERE RoomID = NEW.RoomID AND DeptID = NEW.DeptID AND CreateTime > NEW.CreateTime;
    UPDATE T_OrderHistory SET Seq = 1 + coalesce((
        SELECT Seq FROM T_OrderHistory
         WHERE RoomID = NEW.RoomID AND DeptID = NEW.DeptID
           AND CreateTime <= NEW.CreateTime AND ID <> NEW.ID
         ORDER BY CreateTime DESC, ID DESC LIMIT 1), 0)
     WHERE ID = NEW.ID;
END;
-- A conversation holds both directions; a note to oneself is one direction only.
CREATE TRIGGER IF NOT EXISTS tr_im_seq AFTER INSERT ON T_ImMessages
WHEN (SELECT count(*) FROM (
    SELECT 1 FROM T_ImMessages
     WHERE FromUser = NEW.FromUser AND ToUser = NEW.ToUser AND CreateTime > NEW.CreateTime
    UNION ALL
    SELECT 1 FROM T_ImMessages
     WHERE FromUser = NEW.ToUser AND ToUser = NEW.FromUser AND NEW.FromUser <> NEW.ToUser
       AND CreateTime > NEW.CreateTime
    LIMIT 100)) < 100
BEGIN
    UPDATE T_ImMessages SET Seq = Seq + 1
     WHERE FromUser = NEW.FromUser AND ToUser = NEW.ToUser AND CreateTime > NEW.CreateTime;
    UPDATE T_ImMessages SET Seq = Seq + 1
     WHERE FromUser = NEW.ToUser AND ToUser = NEW.FromUser AND NEW.FromUser <> NEW.ToUser
       AND CreateTime > NEW.CreateTime;
    UPDATE T_ImMessages SET Seq = 1 + max(
        coalesce((SELECT Seq FROM T_ImMessages
                   WHERE FromUser = NEW.FromUser AND ToUser = NEW.ToUser
                     AND CreateTime <= NEW.CreateTime AND ID <> NEW.ID
                   ORDER BY CreateTime DESC, ID DESC LIMIT 1), 0),
        coalesce((SELECT Seq FROM T_ImMessages
                   WHERE FromUser = NEW.ToUser AND ToUser = NEW.FromUser
                     AND CreateTime <= NEW.CreateTime AND ID <> NEW.ID
                   ORDER BY CreateTime DESC, ID DESC LIMIT 1), 0))
     WHERE ID = NEW.ID;
END;
PRAGMA user_version = 1;
