"""``python3 -m lanternquill``: the command line."""

import sys

from lanternquill.cli import main

if __name__ == "__main__":
    sys.exit(main())
