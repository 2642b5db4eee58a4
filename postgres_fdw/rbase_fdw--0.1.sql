-- rbase_fdw: the handler, the validator and the foreign data wrapper.
\echo Use "CREATE EXTENSION rbase_fdw" to load this file. \quit

CREATE FUNCTION rbase_fdw_handler() RETURNS fdw_handler
AS 'MODULE_PATHNAME' LANGUAGE C STRICT;

CREATE FUNCTION rbase_fdw_validator(text[], oid) RETURNS void
AS 'MODULE_PATHNAME' LANGUAGE C STRICT;

CREATE FOREIGN DATA WRAPPER rbase_fdw
  HANDLER rbase_fdw_handler
  VALIDATOR rbase_fdw_validator;
