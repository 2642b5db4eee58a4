"""A collection of databases as one Dask DataFrame, and written to Parquet on Dask's workers.

    import rbfilter.dask

    frame = rbfilter.dask.read("archive/*/SALES2.RBF", "ORDERS")  # a partition per database
    frame.groupby("source")["COST"].sum().compute()
    files = rbfilter.dask.to_parquet("archive/*/SALES2.RBF", "out")

Imported only when asked for, so that ``import rbfilter`` needs no Dask. The client reads the
catalogs, which decide the partitions and the DataFrame's dtypes; each worker reads whole
tables with :meth:`rbfilter.Database.to_pandas` or writes them with
:meth:`rbfilter.Database.to_parquet`.
What a worker's read warns of reaches the client as an :class:`rbfilter.IncompleteWarning`
(through ``distributed.warn`` on a ``distributed`` cluster), and ``strict=True`` makes it the
:class:`rbfilter.IncompleteError` that ``compute()`` raises, holding what was read.
"""
import glob
import os
import warnings

import dask
import dask.dataframe as dd
from dask.dataframe.io.utils import DataFrameIOFunction
import numpy as np
import pandas as pd

import rbfilter

from . import _folded, _problems

__all__ = ["read", "to_parquet", "SOURCE"]

SOURCE = "source"  # the column naming each row's database
_MISSING = ("error", "skip")
_GLOB_CHARACTERS = frozenset("*?[")
_UNSAFE_IN_FILE_NAMES = frozenset("/\\") | {chr(c) for c in range(32)} | {"\x7f"}


def read(paths_or_globs, table=None, columns=None, *, missing="error", strict=False,
         **options):
    """Reads tables of every database named as one Dask DataFrame, a partition per table.

    Parameters
    ----------
    paths_or_globs : str, os.PathLike or a sequence of them
        Databases, each as for :func:`rbfilter.open` (the data file, the schema file or a
        folder), or glob patterns, whose matches are taken in sorted order. A database
        named twice (by both its files, say) is read once. Workers open the databases by
        the absolute paths of their data files, as the client sees them: on a cluster of
        several machines, the files must be at the same paths on every one.
    table : str or sequence of str, optional
        The table read of each database, or the tables, each a partition, in this order.
        Without it, every database must hold exactly one user table, and that is read.
    columns : sequence of str, optional
        Only these columns, in this order, as for :func:`rbfilter.read_pandas`: the other
        columns' cells are passed over, not converted.
    missing : {"error", "skip"}
        What a database without a table named does: refuse the read, or give no partition
        for it.
    strict : bool, default False
        Damage in a partition raises :class:`rbfilter.IncompleteError` from ``compute()``
        (``partial`` is the partition's DataFrame) instead of an
        :class:`rbfilter.IncompleteWarning` on the client.
    **options
        ``encoding``, ``currency_decimals``, ``dates``, as for :func:`rbfilter.open`.

    Returns
    -------
    dask.dataframe.DataFrame
        The columns and dtypes of :meth:`rbfilter.Database.to_pandas`, from the catalogs
        without reading a record, and ``source``: the absolute path of the database's data
        file, a categorical whose categories are the databases read, in order. Divisions
        are unknown; the index of each partition runs from 0.

    Raises
    ------
    rbfilter.Error
        Before anything is read: a database of more than one table without ``table``, or
        whose table's columns (those read) differ in name or type from the first
        database's, naming it; no database left to read; a table with a column named
        ``source``.
    rbfilter.UnknownTableError
        A database without a table named (unless ``missing="skip"``).
    rbfilter.UnknownColumnError, rbfilter.NotFoundError, rbfilter.NotADatabaseError
        As :func:`rbfilter.read_pandas` raises them, before anything is read; also a glob
        that matches nothing.
    """
    parts = _parts(paths_or_globs, table, missing, options)
    if not parts:
        raise rbfilter.Error(f"no database holds the table {table}: nothing to read"
                             if isinstance(table, str) else
                             f"no database holds any of the tables {table}: nothing to read")
    if table is None:
        _refuse_more_than_one_table(parts)
    _refuse_different_columns(parts, columns)
    with rbfilter.open(parts[0].source, **options) as db:
        meta = db._empty_frame(parts[0].table, columns)
    if SOURCE in meta.columns:
        raise rbfilter.Error(f"{parts[0].source}: table {parts[0].table} has a column named "
                             f"{SOURCE}, the name of the column of the database read")
    sources = pd.CategoricalDtype(list(dict.fromkeys(part.source for part in parts)))
    meta[SOURCE] = pd.Categorical([], dtype=sources)
    return dd.from_map(_ReadPart(list(meta.columns), strict, options, sources),
                       [(part.source, part.table) for part in parts], meta=meta,
                       label="rbfilter-read", enforce_metadata=False)


def to_parquet(paths_or_globs, out_dir, table=None, compression="zstd", *, missing="error",
               strict=False, **options):
    """Writes each table of every database named to a Parquet file of its own, on the workers.

    Each file is :meth:`rbfilter.Database.to_parquet`'s, named
    ``out_dir/TABLE/NNNNN-NAME.parquet``: ``TABLE`` the table's name (``/``, ``\\`` and
    control characters as ``_``, a leading dot as ``_``), ``NNNNN`` the database's place
    among those named (from 00000, after globs are expanded and a database named twice is
    dropped, so a database keeps its number when others are skipped) and ``NAME`` its data
    file's name without ``.RBF``. The tables of one name have the same columns in every
    database, so the files in a table's folder share a schema and read as one dataset;
    only their footers' metadata (the source, the record count, any damage) differ. Files
    already there under those names are replaced; others are left alone.

    Parameters
    ----------
    paths_or_globs : str, os.PathLike or a sequence of them
        As for :func:`read`.
    out_dir : str or os.PathLike
        The folder the table folders go in, made if missing; the workers write there.
    table : str or sequence of str, optional
        The table written of each database, or the tables; every user table when left out.
    compression : {"zstd", "snappy", "none"}
    missing : {"error", "skip"}
        As for :func:`read`.
    strict : bool, default False
        Damage raises :class:`rbfilter.IncompleteError` (``partial`` is the number of rows
        written) once the file is written; otherwise an :class:`rbfilter.IncompleteWarning`
        on the client.
    **options
        ``encoding``, ``currency_decimals``, ``dates``, as for :func:`rbfilter.open`.

    Returns
    -------
    list of str
        The files written, by database and then in catalog order.

    Raises
    ------
    rbfilter.Error
        Before anything is written: tables of one name whose columns differ in name or type
        (naming the first database that differs from the first to hold it), or two table
        names that make one folder name.
    rbfilter.UnknownTableError
        As for :func:`read`.
    ValueError
        An unknown ``compression``.
    """
    if compression not in rbfilter._COMPRESSIONS:
        raise ValueError(f"compression must be one of {rbfilter._COMPRESSIONS}, "
                         f"not {compression!r}")
    parts = _parts(paths_or_globs, table, missing, options)
    folders = {}
    for group in _by_table_name(parts).values():
        _refuse_different_columns(group, None)
        folder = _folder_name(group[0].table)
        if folders.setdefault(folder, group[0].table) != group[0].table:
            raise rbfilter.Error(f"the tables {folders[folder]} and {group[0].table} would "
                                 f"both be written in the folder {folder}")
    out_dir = os.path.abspath(os.fspath(out_dir))
    files = [os.path.join(out_dir, _folder_name(part.table), _file_name(part)) for part in parts]
    written = [dask.delayed(_write_part, pure=False)(part.source, part.table, file,
                                                    compression, strict, options)
               for part, file in zip(parts, files)]
    return list(dask.compute(*written))


class _Part:
    """One (database, table) to read or write: `place` among the databases named, `source`
    the absolute path of the data file, which the workers open and the rows name, and the
    table's catalog entry (`entry`, an rbfilter.Table) and name."""

    __slots__ = ("place", "source", "entry", "table")

    def __init__(self, place, source, entry):
        self.place = place
        self.source = source
        self.entry = entry
        self.table = entry.name

    def columns_read(self, columns):
        """(name, type word) of the columns read: every one, or those `columns` names."""
        chosen = self.entry.columns
        if columns is not None:
            chosen = [chosen[self.entry._column_at(name)] for name in columns]
        return [(column.name, column.type) for column in chosen]


def _parts(paths_or_globs, table, missing, options):
    """The parts of the databases named, in order: the tables named of each, or every user
    table."""
    if missing not in _MISSING:
        raise ValueError(f"missing must be one of {_MISSING}, not {missing!r}")
    parts = []
    seen = set()
    for path in _paths(paths_or_globs):
        with rbfilter.open(path, **options) as db:
            data_file = os.path.realpath(db.path)
            if data_file in seen:
                continue
            place = len(seen)
            seen.add(data_file)
            tables = db.tables if table is None else _named(db, table, missing)
            parts.extend(_Part(place, os.path.abspath(db.path), entry) for entry in tables)
    return parts


def _named(db, table, missing):
    """The tables of `db` named by `table` (a name or several) that it holds; one that it
    lacks raises UnknownTableError, or with `missing="skip"` is left out."""
    found = []
    for name in [table] if isinstance(table, str) else table:
        try:
            found.append(db.table(name))
        except rbfilter.UnknownTableError:
            if missing == "error":
                raise
    return found


def _paths(paths_or_globs):
    """Each path named, a glob's matches in sorted order."""
    if isinstance(paths_or_globs, (str, os.PathLike)):
        paths_or_globs = [paths_or_globs]
    for entry in map(os.fspath, paths_or_globs):
        if not _GLOB_CHARACTERS.intersection(entry):
            yield entry
            continue
        matches = sorted(glob.glob(entry))
        if not matches:
            raise rbfilter.NotFoundError(f"{entry}: no file or folder matches")
        yield from matches


def _refuse_more_than_one_table(parts):
    """Refuses the first database of more than one table (each gave a part per table)."""
    for first, second in zip(parts, parts[1:]):
        if first.place == second.place:
            names = ", ".join(part.table for part in parts if part.place == first.place)
            raise rbfilter.Error(f"{first.source}: holds more than one user table ({names}); "
                                 f"name the one to read with table=")


def _refuse_different_columns(parts, columns):
    """Refuses the first part whose columns read differ from the first part's."""
    expected = parts[0].columns_read(columns)
    for part in parts[1:]:
        got = part.columns_read(columns)
        if got != expected:
            raise rbfilter.Error(
                f"{part.source}: table {part.table} has the columns {_shown(got)}, not those "
                f"of table {parts[0].table} of {parts[0].source}: {_shown(expected)}")


def _shown(columns):
    return "(" + ", ".join(f"{name} {kind}" for name, kind in columns) + ")"


def _by_table_name(parts):
    """The parts by table name, ASCII case ignored as the package matches names."""
    groups = {}
    for part in parts:
        groups.setdefault(_folded(part.table), []).append(part)
    return groups


def _folder_name(table):
    name = "".join("_" if c in _UNSAFE_IN_FILE_NAMES else c for c in table)
    return "_" + name[1:] if name.startswith(".") else name


def _file_name(part):
    stem = os.path.splitext(os.path.basename(part.source))[0]
    return f"{part.place:05d}-{stem}.parquet"


class _Listening(rbfilter.Database):
    """A Database whose reads and writes keep what they would warn of, for the client."""

    def __init__(self, path, **options):
        super().__init__(path, **options)
        self.problems = []

    def _report(self, result, read, stacklevel=3):
        self.problems.extend(_problems(result))
        return read


class _ReadPart(DataFrameIOFunction):
    """Reads a partition, on a worker: a (data file, table) pair's DataFrame of `columns`
    (the frame's column names: the table's own, then SOURCE). Dask's optimizer narrows
    `columns` to those a computation takes (project_columns), and only those are read, by
    the kit's projection."""

    def __init__(self, columns, strict, options, sources):
        self._columns = columns
        self._strict = strict
        self._options = options
        self._sources = sources

    @property
    def columns(self):
        return self._columns

    def project_columns(self, columns):
        return _ReadPart([name for name in self._columns if name in columns], self._strict,
                         self._options, self._sources)

    def __dask_tokenize__(self):
        return (self._columns, self._strict, sorted(self._options.items()),
                list(self._sources.categories))

    def __call__(self, part):
        source, table = part
        with _Listening(source, **self._options) as db:
            frame = db.to_pandas(table, columns=[n for n in self._columns if n != SOURCE],
                                 jobs=1)
        if SOURCE in self._columns:
            frame[SOURCE] = pd.Categorical.from_codes(
                np.full(len(frame), self._sources.categories.get_loc(source)),
                dtype=self._sources)
        _tell(db.problems, self._strict, frame)
        return frame


def _write_part(path, table, file, compression, strict, options):
    """Writes one table's Parquet file, on a worker; returns the file's path."""
    os.makedirs(os.path.dirname(file), exist_ok=True)
    with _Listening(path, **options) as db:
        rows = db.to_parquet(table, file, compression=compression)
    _tell(db.problems, strict, rows)
    return file


def _tell(problems, strict, partial):
    """Warns the client of `problems`, whose messages name the database and the table, or
    with `strict` raises the first."""
    if strict and problems:
        raise rbfilter.IncompleteError(problems[0], partial=partial)
    for message in problems:
        _warn(rbfilter.IncompleteWarning(message))


def _warn(warning):
    """Warns on the client: a worker of a distributed cluster hands the warning to the
    clients connected to its scheduler, which warn before the result that needed this task
    reaches them; Dask's local schedulers run the task in the client's own process."""
    try:
        from distributed import warn
    except ImportError:
        warnings.warn(warning, stacklevel=3)
    else:
        warn(warning)
