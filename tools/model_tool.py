"""What the model generators share: their command line (write, --check, --self-test), the self-test
runner, and the write of a model file under a temporary name renamed into place, so that a broken
run never leaves half a model where the set-up looks for one.

Each generator keeps its own arguments, its own model code and its own cases; this module only
runs them.
"""

import argparse
import os
import sys
import tempfile


class SelfTest:
    """Named cases, each a function that raises when it fails. Every case runs, then the whole
    fails when one did."""

    def __init__(self):
        self.cases = []

    def case(self, name):
        def register(function):
            self.cases.append((name, function))
            return function
        return register

    def add(self, name, function):
        self.cases.append((name, function))

    def run(self, out=None):
        out = out or sys.stdout
        failed = 0
        for name, function in self.cases:
            try:
                function()
                print("ok      %s" % name, file=out)
            except Exception as e:  # report every case, then fail as a whole
                failed += 1
                print("FAILED  %s: %s" % (name, e), file=out)
        print("%d passed, %d failed" % (len(self.cases) - failed, failed), file=out)
        return 1 if failed else 0


def refused(function, error, expected):
    """Asserts that function() raises `error` with `expected` in its text."""
    try:
        function()
    except error as e:
        assert expected in str(e), "wrong refusal: %s" % e
        return
    raise AssertionError("accepted")


def write_file(path, data):
    """Writes the bytes under a temporary name in the same folder, then renames them into place."""
    folder = os.path.dirname(os.path.abspath(path))
    with tempfile.NamedTemporaryFile(dir=folder, suffix=".part", delete=False) as part:
        try:
            part.write(data)
        except BaseException:
            os.unlink(part.name)
            raise
    os.chmod(part.name, 0o644)
    os.replace(part.name, path)


def save_model(model, path):
    write_file(path, model.SerializeToString())


def run(name, doc, argv, arguments, write, check, self_test, errors, check_help="check a written model and exit"):
    """The generators' main(): --self-test runs self_test(), --check MODEL runs check(args) (a
    refusal is one of `errors`), anything else write(parser, args). Errors print as "name: text"
    and exit 1."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    arguments(parser)
    parser.add_argument("--check", metavar="MODEL", help=check_help)
    parser.add_argument("--self-test", action="store_true", help="run the tool's own tests")
    args = parser.parse_args(argv)
    try:
        if args.self_test:
            return self_test()
        if args.check:
            check(args)
            return 0
        write(parser, args)
        return 0
    except errors as e:
        print("%s: %s" % (name, e), file=sys.stderr)
        return 1
