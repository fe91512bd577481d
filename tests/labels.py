"""Fails, naming them, on the ctest tests of BUILD_DIR that have no label:
`ctest -L LABEL` runs each group whole only when every test is in one.

usage: labels.py BUILD_DIR
"""
import json
import subprocess
import sys

listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=sys.argv[1], capture_output=True,
                         text=True, check=True).stdout
unlabelled = [test["name"] for test in json.loads(listing)["tests"]
              if not any(p["name"] == "LABELS" and p["value"] for p in test.get("properties", []))]
for name in unlabelled:
    print("no label: %s" % name)
sys.exit(1 if unlabelled else 0)
