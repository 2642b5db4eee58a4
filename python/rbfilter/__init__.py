"""Read RBase 5000 databases into Python values and pandas DataFrames.

    import rbfilter

    with rbfilter.open("SHOP2.RBF") as db:
        for table in db.tables:
            print(table.name, table.record_count, [c.name for c in table.columns])
        for row in db.rows("CUSTOMER"):
            ...
        frame = db.to_pandas("CUSTOMER")

    frames = rbfilter.read_pandas("SHOP2.RBF")   # {table name: DataFrame}

Values come out exactly as rbdump's JSON Lines export shows them: ``int``; ``float`` (a
4-byte real as the shortest decimal that reads back to the same 4-byte value, so a stored
0.1 is 0.1); ``datetime.date`` (or the Julian day number as ``int`` with ``dates="raw"``);
``datetime.time``, except the stored time 24:00:00, which has no ``datetime.time`` and
comes as ``datetime.timedelta(days=1)``; ``decimal.Decimal`` for currency, exact; ``str``
for texts and notes; ``None`` for null.
"""

import operator
import os
import warnings

from ._errors import (Error, IncompleteError, IncompleteWarning, NotADatabaseError,
                      NotFoundError, ReadError, TablePositionError, UnknownColumnError,
                      UnknownTableError, WriteError)
from ._native import _rbfilter

__all__ = [
    "open", "read_pandas", "Database", "Table", "Column", "Error", "NotFoundError",
    "NotADatabaseError", "UnknownTableError", "TablePositionError", "UnknownColumnError",
    "ReadError", "WriteError", "IncompleteError", "IncompleteWarning",
]
__version__ = _rbfilter.version

_ASCII_LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def __dir__():
    """What the package offers; the modules it uses and its own parts are left out."""
    return sorted([*__all__, "__version__"])

_DATE_STYLES = ("date", "raw")
_COMPRESSIONS = ("zstd", "snappy", "none")
_MAX_JOBS = 256  # as rbdump's --jobs
_TEXT_TYPES = ("text", "note")
# The numpy type of the buffer the extension gives a column of each kind in.
_BUFFER_TYPES = {"int32": "int32", "float64": "float64", "timedelta64[ns]": "int64",
                 "object": "object"}


class Column:
    """A column of a table: ``name`` (unique in its table), ``type`` (rbdump's type word:
    integer, real, double, text, note, date, time or currency) and ``width``."""

    __slots__ = ("name", "type", "width")

    def __init__(self, name, type, width):
        self.name = name
        self.type = type
        self.width = width

    def __repr__(self):
        return f"Column(name={self.name!r}, type={self.type!r}, width={self.width})"


class Table:
    """A user table: ``name`` as rbdump shows it, ``record_count`` from the catalog and
    ``columns``, a list of :class:`Column`."""

    __slots__ = ("name", "record_count", "columns", "_index", "_data_file")

    def __init__(self, index, data_file, name, record_count, columns):
        self._index = index
        self._data_file = data_file
        self.name = name
        self.record_count = record_count
        self.columns = [Column(*column) for column in columns]

    def __repr__(self):
        return (f"Table(name={self.name!r}, record_count={self.record_count}, "
                f"columns={len(self.columns)})")

    def _column_at(self, name):
        """The position of the column called `name`, ASCII case ignored as for tables."""
        for position, column in enumerate(self.columns):
            if _folded(column.name) == _folded(name):
                return position
        raise UnknownColumnError(f"{self._data_file}: the table '{self.name}' has no column "
                                 f"named '{name}'; its columns are: {_listed(self.columns)}")


class Database:
    """An open database; use :func:`open`. A context manager; ``close()`` lets go of the
    files (iterations already begun keep what they need). Any number of iterations may run
    at once, each on its own stream of the library."""

    def __init__(self, path, *, encoding="cp437", currency_decimals=2, dates="date",
                 strict=False):
        if dates not in _DATE_STYLES:
            raise ValueError(f"dates must be one of {_DATE_STYLES}, not {dates!r}")
        if not isinstance(currency_decimals, int) or not 0 <= currency_decimals <= 18:
            raise ValueError(f"currency_decimals must be an int from 0 to 18, "
                             f"not {currency_decimals!r}")
        self._open = _rbfilter.OpenDatabase(os.fspath(path), encoding)
        self._raw_dates = dates == "raw"
        self._currency_decimals = currency_decimals
        self._strict = strict
        self.path = self._open.data_file
        self.tables = [Table(i, self.path, *entry)
                       for i, entry in enumerate(self._open.tables())]

    def __repr__(self):
        return f"Database(path={self.path!r}, tables={[t.name for t in self.tables]!r})"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        """Closes the database; later calls but ``close()`` raise :class:`Error`."""
        self._open = None

    def table(self, table):
        """The :class:`Table` given by one of this database's Tables, its position in
        ``tables`` (from 0) or its name.

        A name matches ignoring the case of the ASCII letters A to Z only, as in rbdump:
        ``"orders"`` finds ``ORDERS``, but ``"äÄ"`` does not find ``Ää``.

        Raises
        ------
        UnknownTableError
            No table has that name (also a ``KeyError``).
        TablePositionError
            No table is at that position, a negative one included (also an ``IndexError``).
        TypeError
            Neither a Table, an int nor a str (a bool is no position).
        Error
            A Table of another :class:`Database`.
        """
        if isinstance(table, Table):
            return self._own(table)
        if isinstance(table, str):
            return self._named(table)
        return self._at(_position(table))

    def _own(self, table):
        if any(candidate is table for candidate in self.tables):
            return table
        raise Error(f"{self.path}: the table '{table.name}' is one of another Database "
                    f"({table._data_file}); ask this one for its own: db.table('{table.name}')")

    def _named(self, name):
        for candidate in self.tables:
            if _folded(candidate.name) == _folded(name):
                return candidate
        raise UnknownTableError(f"{self.path}: no table named '{name}'; its tables are: "
                                f"{_listed(self.tables)}")

    def _at(self, position):
        if 0 <= position < len(self.tables):
            return self.tables[position]
        raise TablePositionError(f"{self.path}: no table at position {position}; its "
                                 f"{len(self.tables)} tables, from position 0, are: "
                                 f"{_listed(self.tables)}")

    def rows(self, table):
        """Iterates the rows of a table.

        Parameters
        ----------
        table : Table, int or str
            The table, its position in ``tables`` or its name, as for :meth:`table`.

        Yields
        ------
        tuple
            One typed value per column, in column order; ``None`` for null.

        Raises
        ------
        Error
            A date outside years 1 to 9999 (unless ``dates="raw"``); a table that
            :meth:`table` refuses.
        IncompleteError
            With ``strict=True``, after the last row of a damaged table; ``partial`` is the
            number of rows yielded. Without it, an :class:`IncompleteWarning` is given.
        """
        reader = self._reader(table)
        count = 0
        for batch in _batches(reader):
            count += len(batch)
            yield from batch
        self._finish(reader, count)

    def to_records(self, table):
        """Reads a table as a list of row tuples, as :meth:`rows` gives them.

        Parameters
        ----------
        table : Table, int or str

        Returns
        -------
        list of tuple
            With ``strict=True`` and damage, the :class:`IncompleteError`'s ``partial``.
        """
        reader = self._reader(table)
        records = []
        for batch in _batches(reader):
            records.extend(batch)
        return self._finish(reader, records)

    def to_columns(self, table):
        """Reads a table by column, without pandas.

        Parameters
        ----------
        table : Table, int or str

        Returns
        -------
        dict of str to list
            Column name to its values (``None`` for null), in column order.
        """
        table = self.table(table)
        reader = self._reader(table)
        columns = {column.name: [] for column in table.columns}
        for batch in _batches(reader):
            for values, column in zip(zip(*batch), columns.values()):
                column.extend(values)
        return self._finish(reader, columns)

    def to_pandas(self, table=None, *, columns=None, jobs=None):
        """Reads a table, or every table, into pandas DataFrames.

        Parameters
        ----------
        table : Table, int or str, optional
            The one table to read; every user table when left out.
        columns : sequence of str, optional
            Only these columns, in this order, named as for :func:`read_pandas`; the cells
            of the others are passed over, not converted.
        jobs : int, optional
            Tables read at once, each by a worker thread of its own, as rbdump's
            ``--jobs``: 0 or None (the default) is one per CPU, never more than the
            tables. The DataFrames, warnings and errors do not depend on it.

        Returns
        -------
        pandas.DataFrame or dict of str to pandas.DataFrame
            The table's DataFrame, or with no ``table`` one per user table, by name, in
            catalog order. One dtype per column type, whatever the data: integer
            ``Int32``; real and double ``Float64``; text and note ``string``; date
            ``object`` of ``datetime.date`` (``Int32`` of day numbers with
            ``dates="raw"``); time ``timedelta64[ns]``; currency ``object`` of
            ``decimal.Decimal``. Null is ``pd.NA`` (``NaT`` in a time column).

        Raises
        ------
        UnknownColumnError
            A name in ``columns`` that a table read lacks (also a ``KeyError``), before any
            row is read.
        IncompleteError
            With ``strict=True`` and a damaged table, once every table is read; ``partial``
            holds what the call would have returned.
        Error
            The first table that fails in catalog order raises, as reading the tables one
            after the other would: a date outside years 1 to 9999, a failed read.
        """
        return self._frames(table, columns, jobs, stacklevel=5)

    def _frames(self, table, columns, jobs, stacklevel):
        """to_pandas' work; warnings name the code `stacklevel` frames up from _report."""
        import pandas as pd

        chosen = self.tables if table is None else [self.table(table)]
        workers = _workers(jobs)
        names = None if columns is None else list(columns)
        plans = [_ColumnPlan(entry, names) for entry in chosen]
        if self._open is None:
            raise Error("the database is closed")
        frames = {}
        failure = None
        delivered = iter(plans)

        def deliver(read, summary):
            nonlocal failure
            plan = next(delivered)
            frame = plan.frame(pd, read, summary["records"])
            try:
                frame = self._report(summary, frame, stacklevel)
            except IncompleteError as error:
                failure = failure or error
            frames[plan.table.name] = frame

        _rbfilter.read_frames(self._open, [(plan.table._index, plan.positions) for plan in plans],
                              self._raw_dates, self._currency_decimals, workers, pd.NA, deliver)
        result = frames if table is None else frames[chosen[0].name]
        if failure is not None:
            raise IncompleteError(str(failure), partial=result)
        return result

    def to_parquet(self, table, path, *, compression="zstd", columns=None):
        """Writes a table to a Parquet file, typed exactly, with the writer rbdump uses.

        Every column is nullable: integer ``INT32``; real ``FLOAT`` (the 4 bytes as
        stored); double ``DOUBLE``; date ``DATE`` (``INT32`` Julian day numbers with
        ``dates="raw"``); time ``TIME`` in milliseconds, not adjusted to UTC (24:00:00 is
        86,400,000); currency ``DECIMAL(18, currency_decimals)``, the unscaled amount;
        text and note ``STRING``. A date outside Parquet's DATE range is written as null,
        with an :class:`IncompleteWarning`, as are amounts that lost digits or are not
        valid. The footer's key-value metadata names the data file, the table, its catalog
        record count and, for a damaged table, the damage. The file is written under a
        temporary name beside ``path`` and takes its name only once complete.

        Parameters
        ----------
        table : Table, int or str
        path : str or os.PathLike
            The file to write; one already there is replaced.
        compression : {"zstd", "snappy", "none"}
            How the pages are compressed.
        columns : sequence of str, optional
            Only these columns, in this order, named as for :func:`read_pandas`, each once.

        Returns
        -------
        int
            The number of rows written.

        Raises
        ------
        ValueError
            An unknown compression, no column chosen or a column chosen twice.
        Error
            A table without columns, which Parquet cannot hold.
        UnknownColumnError
            A name in ``columns`` that the table lacks, before anything is written.
        WriteError
            The file cannot be written (also an ``OSError``); nothing is left behind.
        IncompleteError
            With ``strict=True``, after the file of a damaged table is written; ``partial``
            is the number of rows written. Without it, an :class:`IncompleteWarning`.
        """
        if compression not in _COMPRESSIONS:
            raise ValueError(f"compression must be one of {_COMPRESSIONS}, not {compression!r}")
        table = self.table(table)
        positions = None
        if columns is not None:
            positions = [table._column_at(name) for name in columns]
            if not positions or len(set(positions)) < len(positions):
                raise ValueError("columns must name each column once, and at least one")
        elif not table.columns:
            raise Error(f"{self.path}: table {table.name} has no columns, which Parquet "
                        f"cannot hold")
        if self._open is None:
            raise Error("the database is closed")
        result = _rbfilter.write_parquet(self._open, table._index, os.fspath(path), compression,
                                         self._raw_dates, self._currency_decimals, positions)
        return self._report(result, result["records"])

    def _empty_frame(self, table, columns=None):
        """The DataFrame :meth:`to_pandas` gives of `table` and `columns`, without its rows:
        the columns and their dtypes, from the catalog alone."""
        import numpy as np
        import pandas as pd

        plan = _ColumnPlan(self.table(table), None if columns is None else list(columns))
        if self._open is None:
            raise Error("the database is closed")
        kinds = self._open.column_kinds(plan.table._index, self._raw_dates)
        read = range(len(kinds)) if plan.positions is None else plan.positions
        nothing = [(kinds[i], np.empty(0, _BUFFER_TYPES[kinds[i]]), np.empty(0, bool))
                   for i in read]
        return plan.frame(pd, nothing, 0)

    def _reader(self, table, columns=None):
        """A reader of `table`; of only the `columns` (positions, each once) when given."""
        if self._open is None:
            raise Error("the database is closed")
        return _rbfilter.TableReader(self._open, self.table(table)._index, self._raw_dates,
                                     self._currency_decimals, columns)

    def _finish(self, reader, read):
        """Warns of (or with strict=True raises) what the read could not give whole."""
        return self._report(reader.result(), read, stacklevel=4)

    def _report(self, result, read, stacklevel=3):
        """Warns of (or with strict=True raises) what `result` says was not given whole;
        warnings name the code `stacklevel` frames up."""
        for message in _problems(result):
            if self._strict:
                raise IncompleteError(message, partial=read)
            warnings.warn(IncompleteWarning(message), stacklevel=stacklevel)
        return read


def _problems(result):
    """The messages of what a read's or write's `result` says was not given whole."""
    problems = []
    if result["damaged"] and not result["damage_complete"]:
        problems.append(result["damage_message"])
    if result["columns_left_out"]:
        problems.append(result["columns_left_out"])
    problems.extend(result["value_notes"])
    return problems


def _folded(name):
    """`name` with A-Z lowered and nothing else: names that differ only in the case of ASCII
    letters are one name, as in the kit and rbdump, while Ä and ä stay apart."""
    return name.translate(_ASCII_LOWER)


def _listed(named):
    """The names of `named` (tables or columns), for a message."""
    return ", ".join(entry.name for entry in named)


def _position(table):
    """A table's position, from an int (or another integer type); a bool is none."""
    if not isinstance(table, bool):
        try:
            return operator.index(table)
        except TypeError:
            pass
    raise TypeError(f"a table is a Table, its position (int) or its name (str), "
                    f"not {table!r}")


def _batches(reader):
    """The reader's batches of row tuples, until it has no more."""
    while (batch := reader.next_rows()) is not None:
        yield batch


def _workers(jobs):
    """The worker count the extension takes for `jobs`: 0 for one per CPU."""
    if jobs is None:
        return 0
    if isinstance(jobs, bool) or not isinstance(jobs, int) or not 0 <= jobs <= _MAX_JOBS:
        raise ValueError(f"jobs must be None or an int from 0 to {_MAX_JOBS}, not {jobs!r}")
    return jobs


class _ColumnPlan:
    """The columns asked of one table (`names`, or every one), checked before any row is
    read, and how the DataFrame is made of those the stream reads."""

    def __init__(self, table, names):
        self.table = table
        self.asked = None if names is None else [table._column_at(name) for name in names]
        # The stream takes each column once; a name asked for twice is repeated at the end.
        self.positions = None if self.asked is None else list(dict.fromkeys(self.asked))

    def frame(self, pd, read, records):
        columns = self.table.columns
        chosen = columns if self.positions is None else [columns[i] for i in self.positions]
        data = {column.name: _column_array(pd, column, *values)
                for column, values in zip(chosen, read)}
        frame = pd.DataFrame(data, copy=False)
        if not data:
            frame = pd.DataFrame(index=pd.RangeIndex(records))
        asked = self.asked
        if asked is not None and (not asked or len(self.positions) < len(asked)):
            frame = frame[[columns[i].name for i in asked]]
        return frame


def _column_array(pd, column, kind, values, mask):
    if kind == "int32":
        return pd.arrays.IntegerArray(values, mask)
    if kind == "float64":
        return pd.arrays.FloatingArray(values, mask)
    if kind == "timedelta64[ns]":
        return values.view("m8[ns]")
    if column.type in _TEXT_TYPES:
        return pd.arrays.StringArray(values)
    return values


def open(path, *, encoding="cp437", currency_decimals=2, dates="date", strict=False):
    """Opens an RBase 5000 database.

    Parameters
    ----------
    path : str or os.PathLike
        The data file (NAME2.RBF), the schema file (NAME1.RBF) or a folder holding one
        database; the other file is found beside it, ignoring case.
    encoding : str, default "cp437"
        Code page of texts and names, any 8-bit iconv name.
    currency_decimals : int, default 2
        Digits after the decimal point of currency amounts, 0 to 18.
    dates : {"date", "raw"}, default "date"
        ``"raw"`` gives dates as Julian day numbers (``int``), which also reads dates
        outside years 1 to 9999.
    strict : bool, default False
        Damage raises :class:`IncompleteError` instead of an :class:`IncompleteWarning`.

    Returns
    -------
    Database

    Raises
    ------
    NotFoundError
        A file of the database is missing (also a ``FileNotFoundError``).
    NotADatabaseError
        The path is no database.
    Error
        Any other failure, with rbdump's message.
    """
    return Database(path, encoding=encoding, currency_decimals=currency_decimals, dates=dates,
                    strict=strict)


def read_pandas(path, table=None, columns=None, *, jobs=None, **options):
    """Reads a database's tables into pandas DataFrames.

    Parameters
    ----------
    path : str or os.PathLike
        As for :func:`open`.
    table : Table, int or str, optional
        The one table to read; every user table when left out.
    columns : sequence of str, optional
        Only these columns, in this order; a name matches as a table's does, ignoring the
        case of A to Z only. The DataFrame's columns keep the table's own names.
    jobs : int, optional
        Tables read at once, each by a worker thread of its own, as rbdump's ``--jobs``:
        0 or None (the default) is one per CPU, never more than the tables.
    **options
        ``encoding``, ``currency_decimals``, ``dates``, ``strict``, as for :func:`open`.

    Returns
    -------
    pandas.DataFrame or dict of str to pandas.DataFrame
        The table's DataFrame (see :meth:`Database.to_pandas`), or with no ``table`` one per
        user table, by name, in catalog order.

    Raises
    ------
    UnknownColumnError
        A name in ``columns`` that a table read lacks (also a ``KeyError``), before any row
        is read; the message names the database, the table and its columns. Only the
        columns named are converted: the cells of the others are passed over.
    IncompleteError
        With ``strict=True`` and a damaged table, once every table is read; ``partial``
        holds what the call would have returned.
    Error
        The first table that fails in catalog order raises, whatever ``jobs`` is.
    """
    with open(path, **options) as db:
        return db._frames(table, columns, jobs, stacklevel=5)
