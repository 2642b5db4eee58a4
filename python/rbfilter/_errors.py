"""The exceptions and warning of rbfilter, and the class each failure of the reader maps to."""
import os as _os


class Error(Exception):
    """Any failure of rbfilter; the message is the one rbdump gives."""


class NotFoundError(Error, FileNotFoundError):
    """A file of the database is missing: the data file, or the schema file beside it."""


class NotADatabaseError(Error):
    """The path is no RBase 5000 database: not a database file name, a folder without a
    database, or a schema file from which no table can be read."""


class UnknownTableError(Error, KeyError):
    """No table of the database has the name asked for (also a ``KeyError``)."""

    __str__ = Error.__str__   # the message as given, not quoted as KeyError's is


class TablePositionError(Error, IndexError):
    """No table of the database is at the position asked for (also an ``IndexError``)."""


class UnknownColumnError(Error, KeyError):
    """No column of the table has the name asked for (also a ``KeyError``)."""

    __str__ = Error.__str__


class _FileError(Error, OSError):
    """A system call on a file failed: ``errno`` and ``filename`` say which error and which
    file."""

    def __init__(self, message, errno=None, filename=None):
        super().__init__(message)
        self.errno = errno
        self.filename = filename
        self.strerror = _os.strerror(errno) if errno is not None else None

    __str__ = Error.__str__   # the message as given, not OSError's "[Errno 5] ..."


class ReadError(_FileError):
    """A file of the database could not be read: an I/O error (a failing disk, a dropped
    network share), not damage. ``errno`` and ``filename`` say which error and which file;
    what was read of the table before it is not returned."""


class WriteError(_FileError):
    """A file could not be written (:meth:`Database.to_parquet`): ``errno`` and ``filename``
    say which error and which file. Nothing is left under the file's name."""


class IncompleteError(Error):
    """With ``strict=True``: a table's record chain is damaged, so some records cannot be
    reached. ``partial`` holds everything read before the damage (rows, a DataFrame or the
    dict of DataFrames, as the call would have returned)."""

    def __init__(self, message, partial=None):
        super().__init__(message)
        self.partial = partial

    def __reduce__(self):
        # Pickled with what was read, as a Dask worker sends it to the client.
        return type(self), (str(self), self.partial)


class IncompleteWarning(UserWarning):
    """A table's record chain is damaged: the records before the damage are kept, the rest
    cannot be reached. Also given for currency amounts that lost digits or are invalid."""


_CLASS_OF_KIND = {
    "not_found": NotFoundError,
    "schema": NotFoundError,
    "not_a_database": NotADatabaseError,
    "no_tables": NotADatabaseError,
}


# Shown as rbfilter.Error and so on, in tracebacks and help(rbfilter), as the package offers
# them.
for _class in (Error, _FileError, NotFoundError, NotADatabaseError, UnknownTableError, TablePositionError,
               UnknownColumnError, ReadError, WriteError, IncompleteError, IncompleteWarning):
    _class.__module__ = "rbfilter"


def from_kit(kind, message, errno=None, filename=None):
    """The exception for a failure of the reader of kind ``kind`` (called by the extension);
    a failed read or write also gives its ``errno`` and ``filename``."""
    if kind == "read":
        return ReadError(message, errno, filename)
    if kind == "write":
        return WriteError(message, errno, filename)
    return _CLASS_OF_KIND.get(kind, Error)(message)
