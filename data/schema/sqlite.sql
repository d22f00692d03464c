-- Central database of the service (SQLite), written by generate.py.
-- Booleans are bits (1 true, 0 false), times ISO text.

CREATE TABLE T_Operator (
    OperID VARCHAR(6) NOT NULL PRIMARY KEY,
    OperName VARCHAR(30),
    password VARCHAR(200),
    OperSex SMALLINT CHECK (OperSex IN (0, 1)),
    Type INTEGER,
    EnumModule VARCHAR(100),
    DeptID VARCHAR(4),
    Notes VARCHAR(500),
    Mobile1 VARCHAR(20),
    qq VARCHAR(20),
    UseFlag SMALLINT CHECK (UseFlag IN (0, 1)),
    IBTeach SMALLINT CHECK (IBTeach IN (0, 1)),
    SmsNum INTEGER,
    RegDate TEXT,
    logintimes INTEGER,
    LoginDate TEXT,
    UpOperID VARCHAR(6),
    IBOperID VARCHAR(6),
    VipSDate TEXT,
    VipEDate TEXT,
    BID VARCHAR(10),
    BIDAdd VARCHAR(1000),
    Money INTEGER
);

CREATE TABLE T_OperType (
    TypeID INTEGER NOT NULL PRIMARY KEY,
    TypeName VARCHAR(50)
);

CREATE TABLE T_Dept (
    DeptID VARCHAR(4) NOT NULL PRIMARY KEY,
    DeptName VARCHAR(100),
    DeptEnumModule VARCHAR(100),
    ChatRoomNums INTEGER,
    ChatManNums INTEGER,
    Notes VARCHAR(100),
    SmsNum INTEGER
);

CREATE TABLE T_Customer (
    No INTEGER PRIMARY KEY AUTOINCREMENT,
    OperID VARCHAR(6),
    BOperID VARCHAR(6),
    Property INTEGER,
    CustName VARCHAR(60),
    Sex SMALLINT CHECK (Sex IN (0, 1)),
    Trait INTEGER,
    IdCard VARCHAR(30),
    Phone1 VARCHAR(30),
    Phone2 VARCHAR(30),
    Mobile1 VARCHAR(30),
    Mobile2 VARCHAR(30),
    Birthday TEXT,
    Age INTEGER,
    Place VARCHAR(30),
    Addr VARCHAR(100),
    PNotes VARCHAR(500),
    Corp VARCHAR(100),
    CorpCustName VARCHAR(60),
    CorpConName VARCHAR(60),
    CorpAddr VARCHAR(100),
    CorpPhone1 VARCHAR(30),
    CorpPhone2 VARCHAR(30),
    CorpMobile1 VARCHAR(30),
    CNotes VARCHAR(500),
    TradeGoods VARCHAR(100),
    Moneys INTEGER,
    TradeNotes VARCHAR(500),
    RegDate TEXT,
    OpenDate TEXT,
    IfTrade SMALLINT CHECK (IfTrade IN (0, 1)),
    IfBrightway SMALLINT CHECK (IfBrightway IN (0, 1)),
    TradeMethod INTEGER,
    Mo INTEGER,
    IfCapiManage SMALLINT CHECK (IfCapiManage IN (0, 1)),
    IfStock SMALLINT CHECK (IfStock IN (0, 1)),
    MarketType INTEGER,
    qq VARCHAR(50)
);

CREATE TABLE T_CustTrace (
    No INTEGER PRIMARY KEY AUTOINCREMENT,
    CustNo INTEGER,
    tracedate TEXT,
    tracecont VARCHAR(500)
);

CREATE TABLE T_Expert (
    No INTEGER PRIMARY KEY AUTOINCREMENT,
    OperID VARCHAR(6),
    DeptID VARCHAR(4),
    ExpName VARCHAR(60),
    Intro VARCHAR(500),
    Sex SMALLINT CHECK (Sex IN (0, 1)),
    IdCard VARCHAR(30),
    Phone1 VARCHAR(30),
    Mobile1 VARCHAR(30),
    Birthday TEXT,
    Age INTEGER,
    Addr VARCHAR(100),
    TradeMethod INTEGER,
    TradeGoods VARCHAR(300),
    Photo VARCHAR(200),
    RegDate TEXT,
    Notes VARCHAR(500),
    ExpCard VARCHAR(30)
);

CREATE TABLE T_UserRel (
    expertid VARCHAR(6),
    custid VARCHAR(6),
    GetSms INTEGER
);

CREATE TABLE t_goods (
    typeen VARCHAR(20),
    type VARCHAR(50),
    belong VARCHAR(50)
);

CREATE TABLE T_SmsManage_Dept (
    PID INTEGER PRIMARY KEY AUTOINCREMENT,
    IDate TEXT,
    IDeptID VARCHAR(4),
    INums INTEGER,
    IRemark VARCHAR(500)
);

CREATE TABLE T_SmsManage_Operator (
    PID INTEGER PRIMARY KEY AUTOINCREMENT,
    IDate TEXT,
    IOperID VARCHAR(6),
    INums INTEGER,
    IRemark VARCHAR(500)
);

CREATE TABLE t_login_log (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    operid VARCHAR(6),
    UpLoginDate TEXT,
    DownLoginDate TEXT,
    OnLineTimes INTEGER
);

CREATE TABLE T_Belong (
    BID VARCHAR(10) NOT NULL PRIMARY KEY,
    BName VARCHAR(100),
    BIDAdd VARCHAR(1000),
    IfOpen SMALLINT CHECK (IfOpen IN (0, 1))
);

CREATE TABLE T_DeptService (
    DeptID VARCHAR(4),
    Quotation VARCHAR(200),
    Research VARCHAR(200),
    Knowledge VARCHAR(200),
    Activities VARCHAR(200)
);

CREATE TABLE T_Writer (
    PID INTEGER,
    OperID VARCHAR(6),
    PDate TEXT,
    PCont VARCHAR(3000),
    PGoodsType INTEGER,
    PType INTEGER
);

CREATE TABLE T_PubType (
    TypeID INTEGER,
    TypeName VARCHAR(50)
);

CREATE TABLE T_ChatRoom (
    RoomID INTEGER PRIMARY KEY AUTOINCREMENT,
    RoomName VARCHAR(50),
    UserID VARCHAR(6),
    CreateTime VARCHAR(50),
    SDate TEXT,
    EDate TEXT,
    Belong VARCHAR(500),
    RoomPwd VARCHAR(20),
    RoomMark VARCHAR(500),
    AssistantList VARCHAR(100),
    PVisits INTEGER,
    CType INTEGER,
    DeptID VARCHAR(4),
    BelongName VARCHAR(100),
    BackList VARCHAR(1000),
    Notice VARCHAR(1000)
);

CREATE TABLE T_ChatMessage (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    RoomID INTEGER,
    Protocol INTEGER,
    Body VARCHAR(8000),
    CreateDate TEXT
);

CREATE INDEX ix_operator_dept ON T_Operator (DeptID);
CREATE INDEX ix_operator_up ON T_Operator (UpOperID);
CREATE INDEX ix_customer_oper ON T_Customer (OperID);
CREATE INDEX ix_customer_boper ON T_Customer (BOperID);
CREATE INDEX ix_custtrace_cust ON T_CustTrace (CustNo);
CREATE INDEX ix_userrel_expert ON T_UserRel (expertid);
CREATE INDEX ix_userrel_cust ON T_UserRel (custid);
CREATE INDEX ix_loginlog_oper ON t_login_log (operid);
CREATE INDEX ix_chatmessage_room ON T_ChatMessage (RoomID, ID);

-- ufn_GetTradeGoods(goods, selected) is registered on each connection by the program: a
-- scalar giving how many goods codes the two comma-separated lists share.
