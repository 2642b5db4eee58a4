BEGIN;
CREATE TABLE "CUSTOMER" (
  "CUSTID" INTEGER,
  "NAME" TEXT,
  "CITY" TEXT,
  "JOINED" TEXT,
  "BALANCE" TEXT,
  "REMARKS" TEXT
);
INSERT INTO "CUSTOMER" ("CUSTID", "NAME", "CITY", "JOINED", "BALANCE", "REMARKS") VALUES
(1, 'Müller', 'Zürich', '2000-01-01', '1234.56', 'Pays on time.'),
(2, 'Café Olé', 'Málaga', '1999-12-31', '-75.10', 'Ask for Señora Núñez; she prefers letters.'),
(3, 'Smith & Sons', NULL, NULL, '0.00', ''),
(4, 'Ångström', NULL, '2024-02-29', '-0.05', '');
CREATE TABLE "PRODUCT" (
  "SKU" TEXT,
  "WEIGHT" REAL,
  "DENSITY" REAL,
  "PRICE" TEXT,
  "STOCK" INTEGER
);
INSERT INTO "PRODUCT" ("SKU", "WEIGHT", "DENSITY", "PRICE", "STOCK") VALUES
('A-100', 1.5, 0.918, '19.99', 120),
('B-200', 0.25, 7.874, '1299.00', 0),
('C-300', NULL, NULL, NULL, -3);
CREATE TABLE "ORDERS" (
  "ORDERID" INTEGER,
  "CUSTID" INTEGER,
  "SKU" TEXT,
  "DAY" TEXT,
  "AT" TEXT,
  "TOTAL" TEXT,
  "MEMO" TEXT
);
INSERT INTO "ORDERS" ("ORDERID", "CUSTID", "SKU", "DAY", "AT", "TOTAL", "MEMO") VALUES
(1001, 1, 'A-100', '2024-03-01', '09:15:00', '59.97', 'Gift wrap, café-au-lait ribbon.'),
(1002, 2, 'B-200', '2024-03-02', '17:45:30', '-1299.00', 'Refund'),
(1003, 3, 'C-300', '2024-03-03', NULL, NULL, '');
COMMIT;
