SET client_encoding = 'UTF8';
BEGIN;
CREATE TABLE "ORDERS" (
  "ORDERID" INTEGER,
  "CUSTID" INTEGER,
  "SKU" VARCHAR(12),
  "DAY" DATE,
  "AT" TIME,
  "TOTAL" NUMERIC(16,2),
  "MEMO" TEXT
);
INSERT INTO "ORDERS" ("ORDERID", "CUSTID", "SKU", "DAY", "AT", "TOTAL", "MEMO") VALUES
(1001, 1, 'A-100', '2024-03-01', '09:15:00', '59.97', 'Gift wrap, café-au-lait ribbon.'),
(1002, 2, 'B-200', '2024-03-02', '17:45:30', '-1299.00', 'Refund'),
(1003, 3, 'C-300', '2024-03-03', NULL, NULL, '');
COMMIT;
