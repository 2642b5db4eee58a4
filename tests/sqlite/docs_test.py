"""The sessions of docs/sqlite.md, run as a user pastes them, from a folder where build/ is
this build: each ```console block is a shell session whose `$ ` lines are commands (the
`sqlite> ` and `   ...> ` lines after `$ sqlite3` its input) and whose other lines are what
it prints, errors as the interactive shell words them; each ```python block runs under
Debian's python3 and prints the ```text block after it."""
import os
import pathlib
import re
import subprocess

import pytest

DOC = pathlib.Path(os.environ["RBFILTER_SOURCE"]) / "docs" / "sqlite.md"
BUILD = os.environ["RBFILTER_BUILD"]
BLOCK = re.compile(r"```(\w+)\n(.*?)```", re.S)


def blocks():
    """(kind, text, expected output) of each session, in the page's order."""
    found = BLOCK.findall(DOC.read_text(encoding="utf-8"))
    sessions = []
    for i, (kind, text) in enumerate(found):
        if kind == "console":
            sessions.append(("console", text, None))
        elif kind == "python":
            assert i + 1 < len(found) and found[i + 1][0] == "text", "a python block without output"
            sessions.append(("python", text, found[i + 1][1]))
    return sessions


def console_script(text):
    """The session as one bash script, and the lines it must print."""
    script, expected, feeding = [], [], False
    for line in text.splitlines():
        if line.startswith("$ "):
            if feeding:
                script.append("RBFILTER_DOC_INPUT")
            command = line[2:]
            feeding = command.split()[0] == "sqlite3"
            script.append(("stdbuf -o0 " + command + " 2>&1 <<'RBFILTER_DOC_INPUT'")
                          if feeding else command + " 2>&1")
        elif feeding and (line.startswith("sqlite> ") or line.startswith("   ...> ")):
            script.append(line[8:])
        else:
            expected.append(line)
    if feeding:
        script.append("RBFILTER_DOC_INPUT")
    return "\n".join(script) + "\n", expected


def as_interactive(output):
    """The shell reading a script says where an error is; at its prompt it does not."""
    return re.sub(r"^(Parse|Runtime) error near line \d+:", r"\1 error:", output, flags=re.M)


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    here = tmp_path_factory.mktemp("docs")
    (here / "build").symlink_to(BUILD)
    return here


SESSIONS = blocks()


@pytest.mark.parametrize("kind, text, output", SESSIONS,
                         ids=[f"{kind}-{i + 1}" for i, (kind, _, _) in enumerate(SESSIONS)])
def test_session_runs_as_shown(folder, kind, text, output):
    environment = dict(os.environ, ODBCINI=str(folder / "odbc.ini"))
    if kind == "console":
        script, expected = console_script(text)
        done = subprocess.run(["bash", "-c", script], cwd=folder, capture_output=True,
                              text=True, env=environment)
        assert as_interactive(done.stdout).splitlines() == expected
    else:
        done = subprocess.run(["/usr/bin/python3", "-c", text], cwd=folder, capture_output=True,
                              text=True, env=environment)
        assert done.returncode == 0, done.stderr
        assert done.stdout == output


def test_every_feature_has_a_session():
    text = "\n".join(block for _, block, _ in SESSIONS)
    for used in ["USING rbase(", "rbase_attach(", "rbase_tables(", "on_damage=keep", "dates=raw",
                 "rbdump odbc", "isql", "pyodbc", "load_extension", "DELETE FROM"]:
        assert used in text, used
