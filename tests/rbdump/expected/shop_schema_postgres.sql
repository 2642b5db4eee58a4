CREATE TABLE "public"."customer" (
  "custid" INTEGER,
  "name" VARCHAR(20),
  "city" VARCHAR(16),
  "joined" DATE,
  "balance" NUMERIC(16,2),
  "remarks" TEXT
);

CREATE TABLE "public"."product" (
  "sku" VARCHAR(12),
  "weight" REAL,
  "density" DOUBLE PRECISION,
  "price" NUMERIC(16,2),
  "stock" INTEGER
);

CREATE TABLE "public"."orders" (
  "orderid" INTEGER,
  "custid" INTEGER,
  "sku" VARCHAR(12),
  "day" DATE,
  "at" TIME,
  "total" NUMERIC(16,2),
  "memo" TEXT
);
