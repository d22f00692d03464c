-- The local history database of one account (Data.sqlite). The program ships it empty and
-- copies it into the account's folder at the first sign-in.
CREATE TABLE T_ImMessages (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    FromUser TEXT NOT NULL DEFAULT '',
    ToUser TEXT NOT NULL DEFAULT '',
    CreateTime TEXT NOT NULL DEFAULT '',
    Content TEXT,
    font TEXT,
    FromNickName TEXT
);
CREATE TABLE T_RoomMessages (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    FromUser TEXT NOT NULL DEFAULT '',
    ToUser TEXT NOT NULL DEFAULT '',
    CreateTime TEXT NOT NULL DEFAULT '',
    Content TEXT,
    RoomID INTEGER,
    DeptID TEXT NOT NULL DEFAULT '',
    font TEXT,
    FromNickName TEXT
);
CREATE TABLE T_OrderHistory (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    RoomID INTEGER,
    UserID TEXT NOT NULL DEFAULT '',
    DeptID TEXT NOT NULL DEFAULT '',
    CreateTime TEXT NOT NULL DEFAULT '',
    Content TEXT,
    ContentCode TEXT,
    font TEXT,
    FromNickName TEXT
);
-- The history viewer's selections, in its order (newest first): the row ID of equal times
-- comes with every index entry.
CREATE INDEX ix_room_public ON T_RoomMessages (RoomID, DeptID, ToUser, CreateTime);
CREATE INDEX ix_room_from ON T_RoomMessages (RoomID, DeptID, FromUser, CreateTime);
CREATE INDEX ix_order_room ON T_OrderHistory (RoomID, DeptID, CreateTime);
CREATE INDEX ix_im_pair ON T_ImMessages (FromUser, ToUser, CreateTime);
