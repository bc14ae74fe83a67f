-- 青禾通讯录 database: the five tables and the two deletion refusals.
-- Every statement ends with ";" at the end of its line; a trigger keeps its whole body on one line.
-- Names compare without regard to Latin letter case, as the address book always has.

CREATE TABLE 用户表 (
    用户名 VARCHAR(50) COLLATE NOCASE,
    用户密码 TEXT
);

CREATE TABLE 联系人分类表 (
    类别ID INTEGER PRIMARY KEY AUTOINCREMENT,
    类别名 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE 资料分类表 (
    分类ID INTEGER PRIMARY KEY AUTOINCREMENT,
    类别名 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE 资料分类对照表 (
    字段名 VARCHAR(255) COLLATE NOCASE NOT NULL UNIQUE,
    分类ID INT,
    显示次序 INT
);

CREATE TABLE 通讯录表 (
    联系人ID INTEGER PRIMARY KEY AUTOINCREMENT,
    类别ID INT
);

-- Counting contacts reads this small index instead of every row; it also serves the category filter.
CREATE INDEX 通讯录表_类别ID ON 通讯录表 (类别ID);

-- Paging in entry order counts along this narrow index instead of the rows with every field.
CREATE INDEX 通讯录表_联系人ID ON 通讯录表 (联系人ID, 类别ID);

CREATE TRIGGER 联系人分类_有联系人时不删 BEFORE DELETE ON 联系人分类表 WHEN EXISTS (SELECT 1 FROM 通讯录表 WHERE 类别ID = OLD.类别ID) BEGIN SELECT RAISE(ABORT, '此联系人分类下还有联系人，不能删除'); END;

CREATE TRIGGER 资料分类_有字段时不删 BEFORE DELETE ON 资料分类表 WHEN EXISTS (SELECT 1 FROM 资料分类对照表 WHERE 分类ID = OLD.分类ID) BEGIN SELECT RAISE(ABORT, '此资料分类下还有字段，不能删除'); END;
