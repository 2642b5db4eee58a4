"""Prints, relative to the prefix given, the package folder this Python searches there."""
import os
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
for entry in sys.path:
    if entry.endswith("-packages") and entry.startswith(prefix + os.sep):
        print(os.path.relpath(entry, prefix))
        break
else:
    print(sysconfig.get_path("platlib", "posix_prefix", vars={"platbase": ".", "base": "."}))
