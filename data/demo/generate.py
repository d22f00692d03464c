#!/usr/bin/env python3
"""Writes the demo data: demo.sql (central database rows, for SQLite and PostgreSQL alike),
../Data/Dict.sqlite (the client's local goods dictionary and canned notices) and
../Data/Data.sqlite (the empty history database every account starts from)."""
import base64
import datetime
import hashlib
import os
import sqlite3

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO_PASSWORD = "demo123"
ITERATIONS = 100000


def password_hash(password, salt):
    key = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, ITERATIONS, 32)
    return "pbkdf2-sha256$%d$%s$%s" % (ITERATIONS, base64.b64encode(salt).decode(),
                                       base64.b64encode(key).decode())


def q(value):
    if value is None:
        return "NULL"
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, int):
        return str(value)
    return "'" + str(value).replace("'", "''") + "'"


def insert(table, columns, rows):
    out = []
    for row in rows:
        out.append("INSERT INTO %s (%s) VALUES (%s);" % (table, ", ".join(columns),
                                                          ", ".join(q(v) for v in row)))
    return out


GOODS = [("cu", "铜", "上海期货交易所"), ("al", "铝", "上海期货交易所"),
         ("rb", "螺纹钢", "上海期货交易所"), ("au", "黄金", "上海期货交易所"),
         ("m", "豆粕", "大连商品交易所"), ("c", "玉米", "大连商品交易所"),
         ("SR", "白糖", "郑州商品交易所"), ("CF", "棉花", "郑州商品交易所"),
         ("IF", "沪深300", "中国金融期货交易所")]

# (account, name, sex, type, modules, dept, up, ibteach, useflag, belong, mobile)
ACCOUNTS = [
    ("10001", "张三", 1, 1, "0", "0001", "40001", 1, 1, "B001", "13900000001"),
    ("10002", "李四", 0, 1, "0", "0001", "30001", 0, 1, "B001", "13900000002"),
    ("10003", "王五", 1, 1, "0", "0002", "30002", 0, 1, "B002", "13900000003"),
    ("10009", "赵停用", 1, 1, "0", "0001", "30001", 0, 0, "B001", "13900000009"),
    ("20001", "王老师", 1, 2, "0,1,2", "0001", "", 0, 1, "B001", "13800000001"),
    ("20002", "刘老师", 0, 2, "0,1,2", "0002", "", 0, 1, "B002", "13800000002"),
    ("30001", "客服小美", 0, 3, "0,1,2,3,4,5", "0001", "", 0, 1, "B001", "13700000001"),
    ("30002", "客服小丽", 0, 3, "0,1,2,3,4,5", "0002", "", 0, 1, "B002", "13700000002"),
    ("40001", "陈顾问", 1, 4, "0,1,2,3", "0001", "30001", 0, 1, "B001", "13600000001"),
    ("99001", "管理员", 1, 99, "0,1,2,3,4,5,6,7,8,9", "", "", 0, 1, "", "13500000001"),
]

ROOMS = [  # id, name, owner, dept, belong, belong name, password, mark, notice, assistants,
           # black list
    (1001, "早盘期货点评", "20001", "0001", "B001", "星海财经", "", "螺纹钢与铜的早盘机会",
     "欢迎来到早盘点评，发言请文明。", "|30001|", "|10009|"),
    (1002, "VIP股票课堂", "20001", "0001", "B001", "星海财经", "8888", "VIP会员专享",
     "本课堂仅限VIP会员。", "", "|10009|"),
    (1003, "全国公开课", "20002", "0002", "0000", "全国", "6666", "每周公开课",
     "公开课对所有机构开放。", "", "|10002|"),
]


def demo_sql():
    out = ["-- Demo data of the central database (every account's password: %s)." % DEMO_PASSWORD,
           "-- Written by generate.py.", ""]
    out += insert("T_OperType", ["TypeID", "TypeName"],
                  [(1, "客户"), (2, "专家"), (3, "星海客服"), (4, "财富顾问"), (99, "超级管理员")])
    out += insert("T_Dept", ["DeptID", "DeptName", "DeptEnumModule", "ChatRoomNums", "ChatManNums",
                             "Notes", "SmsNum"],
                  [("0001", "星海财经总部", "0,1,2,3,4,5,6,7,8,9", 5, 500, "总部", 10000),
                   ("0002", "星海财经华东分部", "0,1,2,3,4,5", 3, 200, "华东", 3000)])
    out += insert("T_Belong", ["BID", "BName", "BIDAdd", "IfOpen"],
                  [("B001", "星海财经", "", 1), ("B002", "华东分部", "", 1)])
    rows = []
    for i, (acc, name, sex, kind, modules, dept, up, ib, use, belong, mobile) in enumerate(ACCOUNTS):
        salt = hashlib.sha256(("demo-salt-" + acc).encode()).digest()[:16]
        rows.append((acc, name, password_hash(DEMO_PASSWORD, salt), sex, kind, modules, dept, "",
                     mobile, "", use, ib, 100, "2026-01-%02d 09:00:00" % (i + 1), 0, None, up, "",
                     "2026-01-01 00:00:00" if ib else None, "2027-12-31 00:00:00" if ib else None,
                     belong, "", 0))
    out += insert("T_Operator", ["OperID", "OperName", "password", "OperSex", "Type", "EnumModule",
                                 "DeptID", "Notes", "Mobile1", "qq", "UseFlag", "IBTeach", "SmsNum",
                                 "RegDate", "logintimes", "LoginDate", "UpOperID", "IBOperID",
                                 "VipSDate", "VipEDate", "BID", "BIDAdd", "Money"], rows)
    out += insert("T_Customer", ["OperID", "BOperID", "Property", "CustName", "Sex", "Trait",
                                 "Mobile1", "TradeGoods", "Moneys", "RegDate", "OpenDate", "IfTrade",
                                 "IfBrightway", "TradeMethod", "Mo", "IfCapiManage", "IfStock",
                                 "MarketType", "qq"],
                  [("10001", "40001", 0, "张三", 1, 2, "13900000001", "cu,rb", 50,
                    "2026-01-05 10:00:00", "2026-02-01 10:00:00", 1, 1, 1, 0, 0, 0, 2, "10001"),
                   ("10002", "30001", 1, "李四", 0, 0, "13900000002", "m,c", 20,
                    "2026-01-06 10:00:00", None, 0, 0, 0, 1, 1, 0, 1, ""),
                   ("10003", "30002", 0, "王五", 1, 3, "13900000003", "IF", 100,
                    "2026-01-07 10:00:00", None, 0, 0, 2, 2, 0, 1, 0, "")])
    out += insert("T_CustTrace", ["CustNo", "tracedate", "tracecont"],
                  [(1, "2026-02-01 10:30:00", "电话回访，客户关注螺纹钢。"),
                   (1, "2026-03-02 14:00:00", "已开户，推荐早盘课堂。"),
                   (2, "2026-02-10 09:15:00", "首次联系，发送资料。")])
    out += insert("T_Expert", ["OperID", "DeptID", "ExpName", "Intro", "Sex", "TradeMethod",
                               "TradeGoods", "Photo", "RegDate", "ExpCard"],
                  [("20001", "0001", "王老师", "十年期货实战经验，擅长金属与黑色系。", 1, 1, "cu,rb,au",
                    "", "2025-06-01 09:00:00", "F0001"),
                   ("20002", "0002", "刘老师", "股指与农产品分析师。", 0, 2, "IF,m,c", "",
                    "2025-07-01 09:00:00", "F0002")])
    out += insert("T_UserRel", ["expertid", "custid", "GetSms"],
                  [("20001", "10001", 1), ("20001", "10002", 0), ("20002", "10003", 0),
                   ("20001", "40001", 0)])
    out += insert("t_goods", ["typeen", "type", "belong"], GOODS)
    out += insert("T_PubType", ["TypeID", "TypeName"], [(1, "早评"), (2, "晚评")])
    out += insert("T_DeptService", ["DeptID", "Quotation", "Research", "Knowledge", "Activities"],
                  [("0001", "", "", "", ""), ("0002", "", "", "", "")])
    logins = []
    day = datetime.datetime(2026, 12, 9, 8, 30)
    for d in range(7):
        for acc, minutes in (("10001", 95), ("20001", 240), ("30001", 480), ("10002", 30 + d)):
            up = day + datetime.timedelta(days=d)
            down = up + datetime.timedelta(minutes=minutes)
            logins.append((acc, up.strftime("%Y-%m-%d %H:%M:%S"),
                           down.strftime("%Y-%m-%d %H:%M:%S"), minutes))
    out += insert("t_login_log", ["operid", "UpLoginDate", "DownLoginDate", "OnLineTimes"], logins)
    out += insert("T_ChatRoom", ["RoomID", "RoomName", "UserID", "CreateTime", "Belong", "RoomPwd",
                                 "RoomMark", "AssistantList", "PVisits", "CType", "DeptID",
                                 "BelongName", "BackList", "Notice"],
                  [(r[0], r[1], r[2], "2026-01-10 08:00:00", r[4], r[6], r[7], r[9], 0, 1, r[3],
                    r[5], r[10], r[8]) for r in ROOMS])
    out.append("")
    return "\n".join(out)


def dict_sqlite(path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE t_goods (TypeEN VARCHAR(20), type VARCHAR(50), unit VARCHAR(20), "
               "belong VARCHAR(50))")
    units = {"cu": "5吨/手", "al": "5吨/手", "rb": "10吨/手", "au": "1000克/手", "m": "10吨/手",
             "c": "10吨/手", "SR": "10吨/手", "CF": "5吨/手", "IF": "300元/点"}
    db.executemany("INSERT INTO t_goods VALUES (?, ?, ?, ?)",
                   [(code, name, units[code], belong) for code, name, belong in GOODS])
    db.execute("CREATE TABLE t_sysnotice (ptype INTEGER, Content VARCHAR(500))")
    db.executemany("INSERT INTO t_sysnotice VALUES (?, ?)",
                   [(1, "投资有风险，入市需谨慎。"), (1, "请勿相信任何私下收费的荐股信息。"),
                    (2, "系统将于周六凌晨维护，届时暂停服务。")])
    db.commit()
    db.execute("VACUUM")
    db.close()


def history_sqlite(path):
    """The empty history database, from ../Data/history.sql."""
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    with open(os.path.join(HERE, "..", "Data", "history.sql"), encoding="utf-8") as f:
        db.executescript(f.read())
    db.execute("PRAGMA journal_mode = WAL")
    db.commit()
    db.close()


if __name__ == "__main__":
    with open(os.path.join(HERE, "demo.sql"), "w", encoding="utf-8") as f:
        f.write(demo_sql())
    dict_sqlite(os.path.join(HERE, "..", "Data", "Dict.sqlite"))
    history_sqlite(os.path.join(HERE, "..", "Data", "Data.sqlite"))
