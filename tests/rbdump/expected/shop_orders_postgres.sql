SET client_encoding = 'UTF8';
BEGIN;
CREATE TABLE "public"."orders" (
  "orderid" INTEGER,
  "custid" INTEGER,
  "sku" VARCHAR(12),
  "day" DATE,
  "at" TIME,
  "total" NUMERIC(16,2),
  "memo" TEXT
);
INSERT INTO "public"."orders" ("orderid", "custid", "sku", "day", "at", "total", "memo") VALUES
(1001, 1, 'A-100', '2024-03-01', '09:15:00', '59.97', 'Gift wrap, café-au-lait ribbon.'),
(1002, 2, 'B-200', '2024-03-02', '17:45:30', '-1299.00', 'Refund'),
(1003, 3, 'C-300', '2024-03-03', NULL, NULL, '');
COMMIT;
