import os
import datetime
import decimal
from typing import (Any, Dict, Iterator, List, Literal, Optional, Sequence, Tuple, Union,
                    overload)

import pandas

Value = Union[int, float, str, datetime.date, datetime.time, datetime.timedelta,
              decimal.Decimal, None]
TableRef = Union["Table", int, str]

__version__: str

class Error(Exception): ...
class NotFoundError(Error, FileNotFoundError): ...
class NotADatabaseError(Error): ...
class UnknownTableError(Error, KeyError): ...
class TablePositionError(Error, IndexError): ...
class UnknownColumnError(Error, KeyError): ...

class ReadError(Error, OSError):
    errno: int | None
    filename: str | None
    def __init__(self, message: str, errno: int | None = ..., filename: str | None = ...) -> None: ...

class WriteError(Error, OSError):
    errno: int | None
    filename: str | None

class IncompleteError(Error):
    partial: Any
    def __init__(self, message: str, partial: Any = ...) -> None: ...

class IncompleteWarning(UserWarning): ...

class Column:
    name: str
    type: Literal["integer", "real", "double", "text", "note", "date", "time", "currency"]
    width: int

class Table:
    name: str
    record_count: int
    columns: List[Column]

class Database:
    path: str
    tables: List[Table]
    def __init__(self, path: Union[str, "os.PathLike[str]"], *, encoding: str = ...,
                 currency_decimals: int = ..., dates: Literal["date", "raw"] = ...,
                 strict: bool = ...) -> None: ...
    def __enter__(self) -> "Database": ...
    def __exit__(self, *exc: object) -> Literal[False]: ...
    def close(self) -> None: ...
    def table(self, table: TableRef) -> Table: ...
    def rows(self, table: TableRef) -> Iterator[Tuple[Value, ...]]: ...
    def to_records(self, table: TableRef) -> List[Tuple[Value, ...]]: ...
    def to_columns(self, table: TableRef) -> Dict[str, List[Value]]: ...
    @overload
    def to_pandas(self, table: None = None, *, columns: Optional[Sequence[str]] = None,
                  jobs: Optional[int] = None) -> Dict[str, pandas.DataFrame]: ...
    @overload
    def to_pandas(self, table: TableRef, *, columns: Optional[Sequence[str]] = None,
                  jobs: Optional[int] = None) -> pandas.DataFrame: ...
    def to_parquet(self, table: TableRef, path: Union[str, "os.PathLike[str]"], *,
                   compression: Literal["zstd", "snappy", "none"] = "zstd",
                   columns: Optional[Sequence[str]] = None) -> int: ...

def open(path: Union[str, "os.PathLike[str]"], *, encoding: str = "cp437",
         currency_decimals: int = 2, dates: Literal["date", "raw"] = "date",
         strict: bool = False) -> Database: ...

@overload
def read_pandas(path: Union[str, "os.PathLike[str]"], table: None = None,
                columns: Optional[Sequence[str]] = None, *, jobs: Optional[int] = None,
                encoding: str = ...,
                currency_decimals: int = ..., dates: Literal["date", "raw"] = ...,
                strict: bool = ...) -> Dict[str, pandas.DataFrame]: ...
@overload
def read_pandas(path: Union[str, "os.PathLike[str]"], table: TableRef,
                columns: Optional[Sequence[str]] = None, *, jobs: Optional[int] = None,
                encoding: str = ...,
                currency_decimals: int = ..., dates: Literal["date", "raw"] = ...,
                strict: bool = ...) -> pandas.DataFrame: ...
