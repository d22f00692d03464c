#!/usr/bin/env python3
"""Writes the central schema for each dialect from one description: sqlite.sql, postgres.sql."""
import os

TABLES = [
    ("T_Operator", [("OperID", "text6 pk"), ("OperName", "text30"), ("password", "text200"),
                    ("OperSex", "bool"), ("Type", "int"), ("EnumModule", "text100"),
                    ("DeptID", "text4"), ("Notes", "text500"), ("Mobile1", "text20"),
                    ("qq", "text20"), ("UseFlag", "bool"), ("IBTeach", "bool"), ("SmsNum", "int"),
                    ("RegDate", "datetime"), ("logintimes", "int"), ("LoginDate", "datetime"),
                    ("UpOperID", "text6"), ("IBOperID", "text6"), ("VipSDate", "datetime"),
                    ("VipEDate", "datetime"), ("BID", "text10"), ("BIDAdd", "text1000"),
                    ("Money", "int")]),
    ("T_OperType", [("TypeID", "int pk"), ("TypeName", "text50")]),
    ("T_Dept", [("DeptID", "text4 pk"), ("DeptName", "text100"), ("DeptEnumModule", "text100"),
                ("ChatRoomNums", "int"), ("ChatManNums", "int"), ("Notes", "text100"),
                ("SmsNum", "int")]),
    ("T_Customer", [("No", "identity"), ("OperID", "text6"), ("BOperID", "text6"),
                    ("Property", "int"), ("CustName", "text60"), ("Sex", "bool"), ("Trait", "int"),
                    ("IdCard", "text30"), ("Phone1", "text30"), ("Phone2", "text30"),
                    ("Mobile1", "text30"), ("Mobile2", "text30"), ("Birthday", "datetime"),
                    ("Age", "int"), ("Place", "text30"), ("Addr", "text100"), ("PNotes", "text500"),
                    ("Corp", "text100"), ("CorpCustName", "text60"), ("CorpConName", "text60"),
                    ("CorpAddr", "text100"), ("CorpPhone1", "text30"), ("CorpPhone2", "text30"),
                    ("CorpMobile1", "text30"), ("CNotes", "text500"), ("TradeGoods", "text100"),
                    ("Moneys", "int"), ("TradeNotes", "text500"), ("RegDate", "datetime"),
                    ("OpenDate", "datetime"), ("IfTrade", "bool"), ("IfBrightway", "bool"),
                    ("TradeMethod", "int"), ("Mo", "int"), ("IfCapiManage", "bool"),
                    ("IfStock", "bool"), ("MarketType", "int"), ("qq", "text50")]),
    ("T_CustTrace", [("No", "identity"), ("CustNo", "int"), ("tracedate", "datetime"),
                     ("tracecont", "text500")]),
    ("T_Expert", [("No", "identity"), ("OperID", "text6"), ("DeptID", "text4"),
                  ("ExpName", "text60"), ("Intro", "text500"), ("Sex", "bool"),
                  ("IdCard", "text30"), ("Phone1", "text30"), ("Mobile1", "text30"),
                  ("Birthday", "datetime"), ("Age", "int"), ("Addr", "text100"),
                  ("TradeMethod", "int"), ("TradeGoods", "text300"), ("Photo", "text200"),
                  ("RegDate", "datetime"), ("Notes", "text500"), ("ExpCard", "text30")]),
    # Inserted positionally by the client: keep this column order.
    ("T_UserRel", [("expertid", "text6"), ("custid", "text6"), ("GetSms", "int")]),
    ("t_goods", [("typeen", "text20"), ("type", "text50"), ("belong", "text50")]),
    ("T_SmsManage_Dept", [("PID", "identity"), ("IDate", "datetime"), ("IDeptID", "text4"),
                          ("INums", "int"), ("IRemark", "text500")]),
    ("T_SmsManage_Operator", [("PID", "identity"), ("IDate", "datetime"), ("IOperID", "text6"),
                              ("INums", "int"), ("IRemark", "text500")]),
    ("t_login_log", [("ID", "identity"), ("operid", "text6"), ("UpLoginDate", "datetime"),
                     ("DownLoginDate", "datetime"), ("OnLineTimes", "int")]),
    ("T_Belong", [("BID", "text10 pk"), ("BName", "text100"), ("BIDAdd", "text1000"),
                  ("IfOpen", "bool")]),
    ("T_DeptService", [("DeptID", "text4"), ("Quotation", "text200"), ("Research", "text200"),
                       ("Knowledge", "text200"), ("Activities", "text200")]),
    ("T_Writer", [("PID", "int"), ("OperID", "text6"), ("PDate", "datetime"),
                  ("PCont", "text3000"), ("PGoodsType", "int"), ("PType", "int")]),
    ("T_PubType", [("TypeID", "int"), ("TypeName", "text50")]),
    # Rooms: the columns of the course schedule, then those the chat protocol needs.
    ("T_ChatRoom", [("RoomID", "identity"), ("RoomName", "text50"), ("UserID", "text6"),
                    ("CreateTime", "text50"), ("SDate", "datetime"), ("EDate", "datetime"),
                    ("Belong", "text500"), ("RoomPwd", "text20"), ("RoomMark", "text500"),
                    ("AssistantList", "text100"), ("PVisits", "int"), ("CType", "int"),
                    ("DeptID", "text4"), ("BelongName", "text100"), ("BackList", "text1000"),
                    ("Notice", "text1000")]),
    # The chat server's store of room traffic, replayed to later entrants.
    ("T_ChatMessage", [("ID", "identity"), ("RoomID", "int"), ("Protocol", "int"),
                       ("Body", "text8000"), ("CreateDate", "datetime")]),
]

INDEXES = [
    ("ix_operator_dept", "T_Operator", "DeptID"), ("ix_operator_up", "T_Operator", "UpOperID"),
    ("ix_customer_oper", "T_Customer", "OperID"), ("ix_customer_boper", "T_Customer", "BOperID"),
    ("ix_custtrace_cust", "T_CustTrace", "CustNo"), ("ix_userrel_expert", "T_UserRel", "expertid"),
    ("ix_userrel_cust", "T_UserRel", "custid"), ("ix_loginlog_oper", "t_login_log", "operid"),
    ("ix_chatmessage_room", "T_ChatMessage", "RoomID, ID"),
]

PG_FUNCTION = """-- The goods codes that both comma-separated lists hold (letter case ignored): rows exactly
-- when they share one.
CREATE FUNCTION ufn_GetTradeGoods(goods VARCHAR, selected VARCHAR)
RETURNS TABLE (typeen VARCHAR) LANGUAGE sql IMMUTABLE AS $$
    SELECT DISTINCT trim(a.code)::VARCHAR
    FROM unnest(string_to_array(coalesce(goods, ''), ',')) AS a(code)
    JOIN unnest(string_to_array(coalesce(selected, ''), ',')) AS b(code)
      ON lower(trim(a.code)) = lower(trim(b.code))
    WHERE trim(a.code) <> ''
$$;
"""

SQLITE_FUNCTION = """-- ufn_GetTradeGoods(goods, selected) is registered on each connection by the program: a
-- scalar giving how many goods codes the two comma-separated lists share.
"""


def column_type(kind, dialect):
    primary = kind.endswith(" pk")
    kind = kind.replace(" pk", "")
    if kind == "identity":
        if dialect == "sqlite":
            return "INTEGER PRIMARY KEY AUTOINCREMENT"
        return "INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
    if kind.startswith("text"):
        sql = "VARCHAR(%s)" % kind[4:]
    elif kind == "int":
        sql = "INTEGER"
    elif kind == "bool":
        sql = "SMALLINT"  # a bit: 1 true, 0 false
    elif kind == "datetime":
        sql = "TEXT" if dialect == "sqlite" else "TIMESTAMP"
    else:
        raise ValueError(kind)
    return sql + (" NOT NULL PRIMARY KEY" if primary else "")


def schema(dialect):
    name = "SQLite" if dialect == "sqlite" else "PostgreSQL"
    times = ", times ISO text" if dialect == "sqlite" else ""
    out = ["-- Central database of the service (%s), written by generate.py." % name,
           "-- Booleans are bits (1 true, 0 false)%s." % times, ""]
    for table, columns in TABLES:
        lines = []
        for column, kind in columns:
            sql = column_type(kind, dialect)
            if kind == "bool":
                sql += " CHECK (%s IN (0, 1))" % column
            lines.append("    %s %s" % (column, sql))
        out += ["CREATE TABLE %s (" % table, ",\n".join(lines), ");", ""]
    for index, table, columns in INDEXES:
        out.append("CREATE INDEX %s ON %s (%s);" % (index, table, columns))
    out.append("")
    out.append(PG_FUNCTION if dialect == "postgres" else SQLITE_FUNCTION)
    return "\n".join(out)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for dialect in ("sqlite", "postgres"):
        with open(os.path.join(here, dialect + ".sql"), "w", encoding="utf-8") as f:
            f.write(schema(dialect))
