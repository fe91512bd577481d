"""The groups of a test script, one a line, as ctest runs them: the keys of
its GROUPS (or STEPS) table, or else its unittest classes that hold tests.
A script without either (a pytest file, a table-driven check) prints
nothing and is run whole. The script is read, not run: several of them
start their work when imported.

CMake registers one ctest a group from this list, and labels.py checks
against it that no group is left without one.

usage: groups.py SCRIPT
"""
import ast
import sys


def script_groups(path):
    tree = ast.parse(open(path).read(), path)
    for node in tree.body:
        if isinstance(node, ast.Assign) and isinstance(node.value, ast.Dict) and \
                any(isinstance(t, ast.Name) and t.id in ("GROUPS", "STEPS") for t in node.targets):
            return [k.value for k in node.value.keys]
    groups = []
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and any(
                isinstance(item, ast.FunctionDef) and item.name.startswith("test") for item in node.body):
            groups.append(node.name)
    return groups


if __name__ == "__main__":
    for group in script_groups(sys.argv[1]):
        print(group)
