import os
from typing import List, Literal, Optional, Sequence, Union

import dask.dataframe

PathOrGlob = Union[str, "os.PathLike[str]"]

SOURCE: str

def read(paths_or_globs: Union[PathOrGlob, Sequence[PathOrGlob]],
         table: Union[str, Sequence[str], None] = None,
         columns: Optional[Sequence[str]] = None, *,
         missing: Literal["error", "skip"] = "error", strict: bool = False,
         encoding: str = ..., currency_decimals: int = ...,
         dates: Literal["date", "raw"] = ...) -> dask.dataframe.DataFrame: ...

def to_parquet(paths_or_globs: Union[PathOrGlob, Sequence[PathOrGlob]],
               out_dir: Union[str, "os.PathLike[str]"],
               table: Union[str, Sequence[str], None] = None,
               compression: Literal["zstd", "snappy", "none"] = "zstd", *,
               missing: Literal["error", "skip"] = "error", strict: bool = False,
               encoding: str = ..., currency_decimals: int = ...,
               dates: Literal["date", "raw"] = ...) -> List[str]: ...
