"""Runs every end-to-end test file (test_*.py) in this folder, one after another."""
import subprocess
import sys
from pathlib import Path

here = Path(__file__).resolve().parent
failed = []
for test in sorted(here.glob("test_*.py")):
    print(f"== {test.name}", flush=True)
    if subprocess.run([sys.executable, str(test)], cwd=here).returncode != 0:
        failed.append(test.name)
print(f"e2e files: {len(list(here.glob('test_*.py'))) - len(failed)} passed, {len(failed)} failed")
sys.exit(1 if failed else 0)
